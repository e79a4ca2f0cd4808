// What Windows shows of pal256.exe itself: the version details under
// Properties > Details, and the application manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pal256 {
namespace {

// The build's macros are narrow strings while the W calls take wide ones; the path class does the
// conversion.
std::wstring widen(const std::string& text) {
  return std::filesystem::path(text).wstring();
}

TEST(Pal256WindowsTest, ExeCarriesItsVersionDetails) {
  const std::wstring exe = widen(PAL256_EXECUTABLE);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource, error " << GetLastError();
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));
  // Looks one string up in the block. A missing or empty entry gives "(none)", so the expectation
  // fails with readable text and no null pointer is read.
  const auto value = [&block](const std::wstring& key) {
    void* text = nullptr;
    UINT length = 0;
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + key;
    if (!VerQueryValueW(block.data(), path.c_str(), &text, &length) ||
        length == 0) {
      return std::wstring(L"(none)");
    }
    // VerQueryValueW hands back a pointer into the block, so the text is copied out and nothing is
    // freed.
    return std::wstring(static_cast<const wchar_t*>(text));
  };
  const std::wstring version = widen(PAL256_VERSION);
  EXPECT_EQ(value(L"ProductName"), L"pal256");
  EXPECT_EQ(value(L"ProductVersion"), version);
  EXPECT_EQ(value(L"FileVersion"), version);
  EXPECT_EQ(value(L"OriginalFilename"), L"pal256.exe");
  EXPECT_NE(value(L"LegalCopyright").find(L"the pal256 authors"),
            std::wstring::npos);

  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &fixed, &length));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  // The high and low words of the MS half, then the high word of the LS half: 0x00010002 and
  // 0x00030000 print as "1.2.3". The fourth number is not compared.
  wchar_t numbers[64];
  (void)swprintf(numbers, 64, L"%u.%u.%u", HIWORD(info->dwProductVersionMS),
                 LOWORD(info->dwProductVersionMS),
                 HIWORD(info->dwProductVersionLS));
  EXPECT_EQ(numbers, version);
}

TEST(Pal256WindowsTest, ExeCarriesItsManifest) {
  // Mapped as data, for its resources alone: none of the program's code runs.
  const HMODULE exe =
      LoadLibraryExW(widen(PAL256_EXECUTABLE).c_str(), nullptr,
                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr) << GetLastError();
  // Resource type 24 is RT_MANIFEST.
  const HRSRC found =
      FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const HGLOBAL loaded = LoadResource(exe, found);
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  // A resource has no terminating zero, so its size bounds the copy, which must be made before
  // FreeLibrary unmaps the bytes.
  const std::string manifest(bytes, SizeofResource(exe, found));
  FreeLibrary(exe);
  for (const char* setting :
       {"level=\"asInvoker\"", "<ws2:longPathAware>true</ws2:longPathAware>",
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
  }
}

}  // namespace
}  // namespace pal256
