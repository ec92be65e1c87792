/*
 * Finds the documents folder, from the shell on Windows and from environment variables elsewhere.
 * Each failed step leads to an empty string rather than an error.
 */
#include "platform/DocumentsFolder.h"

#include "platform/Environment.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform {

#if defined(_WIN32)
std::string UserDocumentsFolder() {
  // shell32 is loaded on demand so that hosts which never log pay nothing for it.
  using GetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
  HMODULE shell = LoadLibraryA("shell32.dll");
  if (!shell) return {};
  auto fn = reinterpret_cast<GetFolderPathFn>(
      reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
  std::string result;
  wchar_t path[260] = {};
  if (fn &&
      fn(nullptr, 5 /* CSIDL_PERSONAL */, nullptr, 0 /* SHGFP_TYPE_CURRENT */, path) == S_OK) {
    // A length of -1 makes the count include the terminating zero: "C:\Docs" needs 8 bytes, and
    // the last resize cuts the string to 7.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (bytes > 1) {
      result.resize(static_cast<size_t>(bytes));
      WideCharToMultiByte(CP_UTF8, 0, path, -1, result.data(), bytes, nullptr, nullptr);
      result.resize(static_cast<size_t>(bytes - 1));
    }
  }
  return result;
}
#else
std::string UserDocumentsFolder() {
  // An empty variable counts as absent. With only HOME=/home/u the answer is /home/u/Documents.
  if (auto xdg = GetEnvironment("XDG_DOCUMENTS_DIR"); xdg && !xdg->empty()) return *xdg;
  if (auto home = GetEnvironment("HOME"); home && !home->empty()) return *home + "/Documents";
  return {};
}
#endif

}  // namespace platform
