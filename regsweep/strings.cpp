/*
 * Maps a message id to its fixed text through a table kept sorted by id and searched by binary
 * search; an unknown id yields an empty view.
 */
#include "regsweep/strings.h"

#include <algorithm>
#include <iterator>

namespace regsweep {
namespace {

struct StringRow {
    int id;
    std::string_view text;
};

// Sorted by id.
constexpr StringRow kRows[] = {
    { 1, "何も情報が登録されていませんでした｡" },
    { 2, "PNixが作成した全ユーザーのレジストリ情報と独自ファイル形式の情報を削除しました｡" },
    { 3, "PNixが作成した現在のユーザーのレジストリ情報を削除しました｡" },
    { 4, "PNixの独自ファイル形式の情報を削除しました｡" },
    { 5,
        "PNixが作成した全ユーザーのレジストリ情報を削除しました｡独自ファイル形式の情報は登録されていないか、"
        "書き換えられているので削除しませんでした｡" },
    { 6, "PNixの独自ファイル形式の情報を削除しました｡PNixの情報は登録されていませんでした｡" },
    { kIdAllUsers,
        "アンインストールのためにPNixが作成した全ユーザーのレジストリ情報と独自ファイル形式の情報を削除す"
        "る" },
    { kIdCurrentUser, "動作がおかしい場合にPNixが作成した現在のユーザーのレジストリ情報を削除する" },
    { kIdFileTypes, "PNixの独自ファイル形式の情報を削除する" },
};

constexpr bool sortedAndUnique()
{
    for (size_t i = 1; i < std::size(kRows); ++i) {
        if (kRows[i - 1].id >= kRows[i].id)
            return false;
    }
    return true;
}
// Checked at compile time, so the build fails unless the named ids from the header sort after 6
// and in the listed order.
static_assert(sortedAndUnique(), "string rows must be sorted by id and unique");

} // namespace

std::string_view loadString(int id)
{
    // lower_bound needs ascending ids, which the static_assert guarantees; the id check then
    // rejects a nearest-but-different row.
    const StringRow* row = std::lower_bound(
        std::begin(kRows), std::end(kRows), id, [](const StringRow& r, int wanted) { return r.id < wanted; });
    if (row == std::end(kRows) || row->id != id)
        return {};
    return row->text;
}

} // namespace regsweep
