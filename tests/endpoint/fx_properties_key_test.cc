/*
 * Runs two text builders over tables of cases. One turns an endpoint identifier into the path of
 * its FxProperties key, or into nullopt; the other appends a property key's registry value name to
 * a string. Each row becomes a test named by its index, so a row inserted in the middle renames
 * those after it.
 */
#include "endpoint/fx_properties_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "endpoint/property_key_value_name.h"

namespace zorvamx::endpoint {
namespace {

const std::wstring kRender =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";

struct PathCase {
  const wchar_t* endpointId;
  // nullopt where the identifier has no brace, or nothing after its last one.
  std::optional<std::wstring> path;
};

class FxPropertiesKeyPathTest : public ::testing::TestWithParam<PathCase> {};

// Everything from the last opening brace to the end is kept and the rest dropped: "x{a}{b}" gives
// "{b}" between the Render path and "\FxProperties".
TEST_P(FxPropertiesKeyPathTest, TakesTheIdentifierFromItsLastBrace) {
  EXPECT_EQ(BuildFxPropertiesKeyPath(GetParam().endpointId), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, FxPropertiesKeyPathTest,
    ::testing::Values(PathCase{L"{0.0.0.00000000}.{12345678-aaaa-bbbb-cccc-0123456789ab}",
                               kRender + L"\\{12345678-aaaa-bbbb-cccc-0123456789ab}\\FxProperties"},
                      PathCase{L"no brace at all", std::nullopt}, PathCase{L"", std::nullopt},
                      PathCase{L"{0.0.0.00000000}.{", std::nullopt},
                      // Used as it stands, however malformed.
                      PathCase{L"{0.0.0.00000000}.{unclosed",
                               kRender + L"\\{unclosed\\FxProperties"},
                      PathCase{L"x{a}{b}", kRender + L"\\{b}\\FxProperties"},
                      PathCase{L"{..\\..\\..", kRender + L"\\{..\\..\\..\\FxProperties"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct NameCase {
  PropertyKey key;
  const wchar_t* name;
};

class PropertyKeyValueNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PropertyKeyValueNameTest, IsTheFormatIdentifierThenTheNumber) {
  // Starting from text that is not empty shows that the name is appended and that what the caller
  // had is kept.
  std::wstring text = L"prefix:";
  AppendPropertyKeyValueName(GetParam().key, text);
  EXPECT_EQ(text, std::wstring(L"prefix:") + GetParam().name);
}

// The identifier's fields are zero-padded lowercase hexadecimal, while the number after the comma
// is unsigned decimal without padding: 0xffffffff reads 4294967295 and 0 reads 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, PropertyKeyValueNameTest,
    ::testing::Values(
        NameCase{PKEY_ApoBypassOnSpeakerModeChange, L"{3ba0cd54-830f-4551-a6eb-f3eab68e3700},6"},
        NameCase{PKEY_ApoBypassOnRecordingStream, L"{3ba0cd54-830f-4551-a6eb-f3eab68e3700},26"},
        // Every field at its widest: the 36 characters fill the bound exactly.
        NameCase{
            {{0xffffffff, 0xffff, 0xffff, {255, 255, 255, 255, 255, 255, 255, 255}}, 0xffffffff},
            L"{ffffffff-ffff-ffff-ffff-ffffffffffff},4294967295"},
        NameCase{{{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, 0},
                 L"{00000000-0000-0000-0000-000000000000},0"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace zorvamx::endpoint
