/* A stand-in for a browser under Wine: writes the arguments it was started with, one per
   line in UTF-8, to its own path with ".args" appended, and ends. The file appears whole
   (written under another name, then renamed), so a reader never sees part of it. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH];
  DWORD length = GetModuleFileNameW(NULL, self, MAX_PATH);
  if (length == 0 || length + 10 >= MAX_PATH) return 1;
  wchar_t partial[MAX_PATH + 16];
  wchar_t done[MAX_PATH + 16];
  swprintf(partial, MAX_PATH + 16, L"%ls.partial", self);
  swprintf(done, MAX_PATH + 16, L"%ls.args", self);
  FILE* out = _wfopen(partial, L"wb");
  if (out == NULL) return 1;
  for (int i = 1; i < argc; ++i) {
    char utf8[8192];
    int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, utf8, sizeof utf8, NULL, NULL);
    if (size > 0) fwrite(utf8, 1, (size_t)size - 1, out);
    fputc('\n', out);
  }
  fclose(out);
  return MoveFileExW(partial, done, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
