// Reads the version resource and the manifest back from the built DLL, the
// way Explorer, installers and the loader see them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The DLL sits beside the test executable.
std::wstring LibraryPath() {
  std::wstring path(MAX_PATH, L'\0');
  // A null module means the running executable. The returned length excludes the terminator, so
  // the resize cuts off the unused rest of the buffer.
  DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  path.resize(length);
  // Erasing from one past the last separator keeps the separator: C:\\t\\a.exe becomes C:\\t\\,
  // ready for the DLL's name.
  path.erase(path.find_last_of(L"\\/") + 1);
  return path + L"ZORVAMXAPOGUILibrary.dll";
}

// Loads the DLL's whole version block before each test. Query returns pointers into block_, so
// they hold only while the fixture lives and block_ is not resized.
class VersionResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(LibraryPath().c_str(), &ignored);
    // A fatal failure in SetUp makes gtest skip the test body, so no test queries an empty block.
    ASSERT_NE(size, 0u) << "no version resource, error " << GetLastError();
    block_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(LibraryPath().c_str(), 0, size, block_.data()));
  }

  // The bytes VerQueryValueW finds at `subBlock`, or null.
  const void* Query(const wchar_t* subBlock, UINT* length) {
    void* found = nullptr;
    *length = 0;
    if (!VerQueryValueW(block_.data(), subBlock, &found, length)) return nullptr;
    return found;
  }

  std::vector<unsigned char> block_;
};

TEST_F(VersionResourceTest, FixedPartSaysVersion1004ForFileAndProduct) {
  UINT length = 0;
  auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\", &length));
  ASSERT_NE(fixed, nullptr);
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG takes the low word first: MAKELONG(0, 1) is 0x00010000, major 1 and minor 0, and
  // MAKELONG(4, 0) is 4, build 0 and revision 4.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));  // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(4, 0));  // .0.4
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(4, 0));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  // The mask tells which flag bits are meaningful; the others are left out of the comparison.
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug or pre-release flags";
}

TEST_F(VersionResourceTest, OneTranslationEnglishUkUnicode) {
  UINT length = 0;
  auto* pairs = static_cast<const WORD*>(Query(L"\\VarFileInfo\\Translation", &length));
  ASSERT_NE(pairs, nullptr);
  // The length is in bytes here, so one language and code page pair gives 4; a second translation
  // would give 8.
  ASSERT_EQ(length, 2 * sizeof(WORD));
  EXPECT_EQ(pairs[0], 0x0809);
  // 1200 is 0x04B0. With the language 0x0809 it forms 080904b0, the name of the string block that
  // the next test reads.
  EXPECT_EQ(pairs[1], 1200);
}

struct StringField {
  const wchar_t* name;
  const wchar_t* expected;  // null: any text that is not empty
};

// Field names are kept ASCII, so gtest can print them.
std::string Narrow(const wchar_t* text) { return std::string(text, text + wcslen(text)); }

TEST_F(VersionResourceTest, StringBlock080904b0HasEveryField) {
  const StringField fields[] = {
      {L"CompanyName", L"Halvorn"}, {L"FileDescription", nullptr},
      {L"FileVersion", L"1.0.0.4"}, {L"InternalName", L"ZORVAMXAPOGUILibrary"},
      {L"LegalCopyright", nullptr}, {L"OriginalFilename", L"ZORVAMXAPOGUILibrary.dll"},
      {L"ProductName", nullptr},    {L"ProductVersion", L"1.0.0.4"},
  };
  for (const StringField& field : fields) {
    SCOPED_TRACE(Narrow(field.name));
    std::wstring path = std::wstring(L"\\StringFileInfo\\080904b0\\") + field.name;
    UINT length = 0;
    auto* text = static_cast<const wchar_t*>(Query(path.c_str(), &length));
    ASSERT_NE(text, nullptr) << "field missing";
    // For strings the length counts characters and may include the terminator, so wcsnlen stops at
    // whichever comes first, the terminator or the length.
    std::wstring value(text, wcsnlen(text, length));
    if (field.expected == nullptr) {
      EXPECT_FALSE(value.empty());
    } else {
      EXPECT_TRUE(value == field.expected) << Narrow(value.c_str());
    }
  }
}

// The manifest as the loader finds it: resource type RT_MANIFEST, id 2.
std::string ManifestText(HMODULE module, WORD id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_MANIFEST);
  if (found == nullptr) return std::string();
  HGLOBAL loaded = LoadResource(module, found);
  // A resource that is not found and one that does not load both end as an empty string. The bytes
  // are copied, so the result outlives FreeLibrary.
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

// `element`'s attribute `name`, from the manifest's text.
std::string Attribute(const std::string& xml, const std::string& element, const std::string& name) {
  // This is a text search, not an XML parse: it takes the first match, and expects the element
  // without a namespace prefix and the value in double quotes. The parenthesised results equal no
  // expected value, so a failed comparison shows which part was missing.
  size_t start = xml.find("<" + element);
  if (start == std::string::npos) return "(no element)";
  size_t end = xml.find('>', start);
  std::string tag = xml.substr(start, end - start);
  size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "(no attribute)";
  // The 3 covers the space, the equals sign and the opening quote. With ` level="asInvoker"` found
  // at 10, the value starts at 10 + 5 + 3 = 18.
  at += name.size() + 3;
  return tag.substr(at, tag.find('"', at) - at);
}

TEST(ManifestTest, RequestsAsInvokerWithoutUiAccess) {
  // Loading as a data file maps the DLL for resource access without running its DllMain or loading
  // its imports.
  HMODULE module = LoadLibraryExW(LibraryPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << "error " << GetLastError();
  std::string manifest = ManifestText(module, 2);  // ISOLATIONAWARE_MANIFEST_RESOURCE_ID
  // A DLL's manifest belongs under id 2; id 1 is an executable's.
  std::string processManifest = ManifestText(module, 1);
  // Both texts are already copied, and freeing before the assertions means that a fatal one cannot
  // leave the module loaded.
  FreeLibrary(module);

  ASSERT_FALSE(manifest.empty()) << "no RT_MANIFEST resource with id 2";
  EXPECT_NE(manifest.find("urn:schemas-microsoft-com:asm.v1"), std::string::npos);
  EXPECT_EQ(Attribute(manifest, "requestedExecutionLevel", "level"), "asInvoker");
  EXPECT_EQ(Attribute(manifest, "requestedExecutionLevel", "uiAccess"), "false");
  EXPECT_TRUE(processManifest.empty());
}

}  // namespace
