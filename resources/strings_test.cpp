#include "resources/string_ids.h"
#include "resources/string_table.h"
#include "resources/strings.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <string_view>

namespace pnix {
namespace {

// Strict UTF-8: no stray continuation bytes, no truncated sequences, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        int length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        const std::uint32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

struct ExpectedText {
    int id;
    std::string_view text;
};

constexpr ExpectedText kExpectedTexts[] = {
    // Lowest id of the table: the document template's newline-separated fields.
    { str::kDocumentTypeStrings,
        "PNix\n無題\nPNix画像ファイル\nPNix画像ファイル(*.pnx)\n.pnx\nPNix.Document\nPNix画像ファイル" },
    // Command string: status prompt, newline, tool tip.
    { 32923, "メインウインドウ以外のウインドウを隠す\nウインドウを隠す" },
    // Menu text with its accelerator after a tab.
    { 57643, "元に戻す(&U)\tCtrl+Z" },
    { str::kReady, "ﾚﾃﾞｨ" },
    { str::kOleInitFailed, "OLEの初期化で失敗しました" },
    // The leading blank is part of the title suffix.
    { str::kModifiedTitleSuffix, " (更新)" },
    { str::kUnsupportedImageFormat, "対応していない画像ファイル形式です" },
    { str::kPenImageTooLarge, "筆の画像が大きすぎます %d x %d 以下にしてください" },
    { str::kLocaleName, "Japan" },
    { str::kRegistryVersionQuestion, "レジストリに違うバージョンの情報が残っています。削除しますか？" },
    { str::kCanvasStuck,
        "大きさの変更:"
        "にっちもさっちも行かなくなりました｡出来るだけ何もせずに画像を保存して終了してください｡" },
    { str::kTiffSaveWarning,
        "「保存」でTIFF形式で保存する場合には余分なチャンネルを読み込めるアプリケーションでしか扱えません｡\r"
        "\n"
        "　パスや陰影付けの設定などと一緒に作業中の画像を保存したい場合はPNix画像ファイル形式で保存してくださ"
        "い｡\r\n"
        "　陰影のついた画像を保存したい場合は陰影付き画像の書き出しをしてください｡" },
    { str::kPercentFormat, "%d%%" },
    // Overlap mode "add" shares its text with the height and selection calc entry.
    { str::kCalcAdd, "加算" },
    { str::kNotEnoughMemoryRetry, "メモリーが足りません\n他のアプリケーションを終了して再試行してください｡" },
    // Highest id of the table.
    { str::kEraseKeepHeight, "高さは変更しない" },
};

TEST(LoadString, GivesTheExactTextOfKnownIds)
{
    for (const ExpectedText& expected : kExpectedTexts)
        EXPECT_EQ(loadString(expected.id), expected.text) << "id " << expected.id;
}

TEST(LoadString, GivesAnEmptyViewForUnknownIds)
{
    // Below, between and above the rows, the limits of int, and Regsweep's own ids.
    const int unknown[] = { INT_MIN, -1, 0, 1, 6, 127, 129, 1001, 61245, 61262, 90000, 90050, INT_MAX };
    for (int id : unknown)
        EXPECT_TRUE(loadString(id).empty()) << "id " << id;
}

TEST(LoadString, FindsEveryRowOfTheTable)
{
    for (const StringRow& row : stringRows())
        EXPECT_EQ(loadString(row.id), std::string_view(row.text)) << "id " << row.id;
}

TEST(StringTable, EveryTextIsNonEmptyValidUtf8)
{
    for (const auto rows : { stringRows(), regsweepStringRows() }) {
        for (const StringRow& row : rows) {
            ASSERT_NE(row.text, nullptr) << "id " << row.id;
            const std::string_view text(row.text);
            EXPECT_FALSE(text.empty()) << "id " << row.id;
            EXPECT_TRUE(isValidUtf8(text)) << "id " << row.id;
        }
    }
}

TEST(Utf8Check, RejectsMalformedSequences)
{
    const std::string_view bad[] = {
        "\x80", // stray continuation byte
        "\xE3\x81", // truncated three-byte sequence
        "\xC0\xAF", // overlong '/'
        "\xED\xA0\x80", // surrogate U+D800
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xFF",
    };
    for (std::string_view text : bad)
        EXPECT_FALSE(isValidUtf8(text));
    EXPECT_TRUE(isValidUtf8("ﾚﾃﾞｨ 無題 %d° \r\n"));
}

} // namespace
} // namespace pnix
