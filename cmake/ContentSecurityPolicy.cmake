# Writes the Content-Security-Policy the page is served with, built from the deployment
# settings: scripts and styles only from the page's own origin, connections only to the
# contents API and the mail service, images only from the page itself and the deployment's
# raw-file host, no media, plug-ins, forms, base or framing.
#
# Images are the one thing a stored message makes the page load by itself: a GIF message or
# catalogue entry names its address, which any user can write. Admitting only the raw-file
# host keeps another user from making every client fetch an address of his own (and so learn
# who reads what, and when). The hosted service's download addresses (`download_url`, with a
# private repository's token) are on that same host, as are the local store's.
# Run as: cmake -DDEPLOY_FILE=... -DOUTPUT=... -P ContentSecurityPolicy.cmake
#
# Only the origin (scheme://host[:port]) of an address goes into the policy. A setting that
# is not a plain http or https address stops the build: a ";", "," or blank in a header value
# would add sources or directives of its own.

foreach(var DEPLOY_FILE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ContentSecurityPolicy: ${var} is not set")
  endif()
endforeach()

# The mail library posts to its service's own origin when the deployment names none.
set(DEFAULT_MAIL_ORIGIN "https://api.emailjs.com")

# A host name of letters, digits and inner hyphens per label, an IPv4 address, or a
# bracketed IPv6 address; then an optional port and an optional path without blanks,
# ";" or ",".
set(label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
set(address_re "^(https?)://(${label}(\\.${label})*|\\[[0-9a-f:.]+\\])(:([0-9]+))?(/[^ \t\r\n;,]*)?$")

file(READ "${DEPLOY_FILE}" settings)

# The origin of the text setting NAME, in OUT; an empty setting gives FALLBACK.
function(origin_of name fallback out)
  string(JSON type ERROR_VARIABLE missing TYPE "${settings}" "${name}")
  if(missing OR NOT type STREQUAL "STRING")
    message(FATAL_ERROR "ContentSecurityPolicy: ${DEPLOY_FILE} has no text setting ${name}")
  endif()
  string(JSON value GET "${settings}" "${name}")
  if(value STREQUAL "" AND NOT fallback STREQUAL "")
    set(value "${fallback}")
  endif()
  # Scheme and host are case-insensitive; the path, which is dropped, is the only part
  # where case would matter.
  string(TOLOWER "${value}" lowered)
  if(NOT lowered MATCHES "${address_re}")
    message(FATAL_ERROR "ContentSecurityPolicy: ${name} in ${DEPLOY_FILE} must be an http or https "
                        "address (scheme://host[:port][/path]), not \"${value}\"")
  endif()
  string(REGEX MATCH "^https?://[^/]*" origin "${lowered}")
  # A port is written without leading zeros, as the browser compares it.
  if(origin MATCHES "^(.*):([0-9]+)$")
    set(host_part "${CMAKE_MATCH_1}")
    set(digits "${CMAKE_MATCH_2}")
    string(LENGTH "${digits}" length)
    if(length LESS 6)
      math(EXPR port "${digits} + 0")
    endif()
    if(length GREATER 5 OR port LESS 1 OR port GREATER 65535)
      message(FATAL_ERROR "ContentSecurityPolicy: ${name} in ${DEPLOY_FILE} has no valid port: \"${value}\"")
    endif()
    set(origin "${host_part}:${port}")
  endif()
  set(${out} "${origin}" PARENT_SCOPE)
endfunction()

origin_of(GITHUB_API_ROOT "" api_origin)
origin_of(EMAILJS_ORIGIN "${DEFAULT_MAIL_ORIGIN}" mail_origin)
origin_of(GITHUB_RAW_ROOT "" raw_origin)
set(connect_sources "${api_origin}")
if(NOT mail_origin STREQUAL api_origin)
  string(APPEND connect_sources " ${mail_origin}")
endif()

# data: only for the page's empty icon link, which spares the browser a request. Nothing
# in the page makes object URLs, so blob: stays out; attachments other than GIFs (photos,
# voice recordings, files) are links opened outside the page, so media-src stays 'none'.
set(directives
  "default-src 'none'"
  "script-src 'self'"
  "style-src 'self'"
  "connect-src ${connect_sources}"
  "img-src 'self' data: ${raw_origin}"
  "object-src 'none'"
  "base-uri 'none'"
  "form-action 'none'"
  "frame-ancestors 'none'")
list(JOIN directives "; " policy)
file(WRITE "${OUTPUT}" "${policy}")
