/* Reads what Windows shows of a program under Wine: its version resource's texts (Polish, in
   Unicode) and how many icons it carries. Writes them, one "name=value" line each in UTF-8, to
   the file named by its second argument. Usage: version_probe.exe PROGRAM OUTPUT */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>
#include <shellapi.h>

static void writeUtf8(FILE* out, const wchar_t* text) {
  char utf8[4096];
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
  if (size > 0) fwrite(utf8, 1, (size_t)size - 1, out);
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  FILE* out = _wfopen(argv[2], L"wb");
  if (out == NULL) return 1;
  static const wchar_t* names[] = {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription",
                                   L"CompanyName", L"OriginalFilename"};
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  void* info = size > 0 ? malloc(size) : NULL;
  if (info != NULL && GetFileVersionInfoW(argv[1], 0, size, info)) {
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
      wchar_t query[128];
      swprintf(query, 128, L"\\StringFileInfo\\041504B0\\%ls", names[i]);
      wchar_t* value = NULL;
      UINT length = 0;
      if (VerQueryValueW(info, query, (void**)&value, &length) && value != NULL) {
        writeUtf8(out, names[i]);
        fputc('=', out);
        writeUtf8(out, value);
        fputc('\n', out);
      }
    }
  }
  free(info);
  fprintf(out, "icons=%u\n", ExtractIconExW(argv[1], -1, NULL, NULL, 0));
  fclose(out);
  return 0;
}
