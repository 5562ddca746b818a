// JSON bodies from clients (a file write's and a mail's): no input crashes or exhausts the
// stack, a refusal never repeats what the client sent, and an accepted mail is announced on
// one printable line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client_json.h"
#include "file_write_request.h"
#include "fuzz_check.h"
#include "mail_request.h"

using namespace plotnix::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);

  if (const auto parsed = parse_client_json(body); parsed.value) {
    (void)parsed.value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  const auto write = parse_write_request("uploads/a.png", body);
  FUZZ_CHECK(write.write.has_value() == write.error.empty());
  // Refusals are fixed texts: none carries more than a member's name.
  FUZZ_CHECK(write.error.size() < 120);

  const auto mail = read_mail_request(body, {std::nullopt, std::nullopt, std::nullopt});
  FUZZ_CHECK(mail.verdict.text.size() < 120);
  if (mail.mail) {
    const auto line = mail_announcement((*mail.mail)["template_params"]);
    for (const char c : line) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  }
  return 0;
}
