#include "shell/ui/main_menu.h"

namespace pnix {
namespace {

using K = MenuEntryKind;

constexpr MenuEntry kMenu(const char* text)
{
    return { K::Menu, 0, text, "" };
}
constexpr MenuEntry kSub(const char* text)
{
    return { K::Submenu, 0, text, "" };
}
constexpr MenuEntry kEnd { K::EndSubmenu, 0, "", "" };
constexpr MenuEntry kSep { K::Separator, 0, "", "" };
constexpr MenuEntry kItem(int id, const char* text, const char* keys = "")
{
    return { K::Item, id, text, keys };
}

// The eleven tool-window commands of the 表示 menu.
#define PNIX_WINDOW_ITEMS                                                                                    \
    kItem(32818, "効果ｳｲﾝﾄﾞｳ(&Q)"), kItem(32819, "詳細ｳｲﾝﾄﾞｳ(&O)"), kItem(32820, "筆の選択ｳｲﾝﾄﾞｳ(&D)"),      \
        kItem(32821, "筆の編集ｳｲﾝﾄﾞｳ(&P)"), kItem(32822, "全色ｳｲﾝﾄﾞｳ(&C)"),                                  \
        kItem(32823, "中間色ｳｲﾝﾄﾞｳ(&M)"), kItem(32950, "色調整ｳｲﾝﾄﾞｳ(&E)"), kItem(32951, "パレット(&A)"),    \
        kItem(32824, "陰影付けの設定ｳｲﾝﾄﾞｳ(&G)"), kItem(32851, "情報ｳｲﾝﾄﾞｳ(&J)"),                            \
        kItem(32914, "模様の選択ｳｲﾝﾄﾞｳ(&X)")

constexpr MenuEntry kFull[] = {
    kMenu("ﾌｧｲﾙ(&F)"),
    kItem(57600, "新規作成(&N)", "Ctrl+N"),
    kItem(57601, "開く(&O)...", "Ctrl+O"),
    kItem(57602, "閉じる(&C)"),
    kItem(57603, "上書き保存(&S)", "Ctrl+S"),
    kItem(57604, "名前を付けて保存(&A)..."),
    kSep,
    kItem(32809, "復帰(&V)"),
    kSep,
    kSub("読み込み(&R)"),
    kItem(32874, "画像(&I)..."),
    kItem(32855, "高さチャンネル(&B)..."),
    kItem(32892, "選択範囲(&S)..."),
    kItem(32804, "パス(&P)..."),
    kEnd,
    kSub("書き出し(&W)"),
    kItem(32794, "陰影付き画像(&G)..."),
    kItem(32894, "陰影付き画像（継ぎ目なし）(&T)..."),
    kItem(32792, "色チャンネル(&C)..."),
    kItem(32857, "高さチャンネル(&B)..."),
    kItem(32891, "選択範囲(&S)..."),
    kItem(32803, "パス(&P)..."),
    kEnd,
    kSep,
    kItem(32784, "設定(&I)..."),
    kSep,
    kItem(57616, "最新のﾌｧｲﾙ"),
    kSep,
    kItem(57665, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"),

    kMenu("編集(&E)"),
    kItem(57643, "元に戻す(&U)", "Ctrl+Z;Alt+Backspace"),
    kItem(57644, "やり直し(&Y)", "Ctrl+Y"),
    kSep,
    kItem(57635, "切り取り(&T)", "Ctrl+X;Shift+Del"),
    kItem(57634, "複製(&C)", "Ctrl+C;Ctrl+Ins"),
    kItem(57637, "貼り付け(&P)", "Ctrl+V;Shift+Ins"),
    kSep,
    kItem(32806, "陰影画像を複製(&G)"),
    kItem(32853, "高さﾁｬﾝﾈﾙを複製(&B)"),
    kItem(32854, "高さﾁｬﾝﾈﾙに貼り付け(&L)"),
    kItem(32813, "選択範囲に貼り付け(&S)"),
    kSep,
    kItem(32776, "パスを切り取り(&O)"),
    kItem(32777, "パスを複製(&D)"),
    kItem(32778, "パスに貼り付け(&A)"),
    kSep,
    kSub("メモリーの削除(&M)"),
    kItem(32886, "履歴(&H)"),
    kItem(32887, "クリップボード(&C)"),
    kEnd,

    kMenu("画像(&I)"),
    kItem(32873, "大きさの変更(&S)..."),
    kItem(32872, "切り抜き(&P)"),
    kSub("反転(&E)"),
    kItem(32878, "左右反転(&H)"),
    kItem(32879, "上下反転(&V)"),
    kItem(32877, "180°回転(&Z)"),
    kItem(32880, "横半ずらし(&R)"),
    kItem(32881, "縦半ずらし(&C)"),
    kEnd,
    kItem(32948, "背景削除(&B)"),

    kMenu("浮き画像(&U)"),
    kSub("反転(&E)"),
    kItem(32898, "左右反転(&H)"),
    kItem(32899, "上下反転(&V)"),
    kItem(32900, "180°回転(&Z)"),
    kEnd,
    kItem(32949, "背景削除(&B)"),
    kItem(32810, "浮き画像の設定(&I)..."),
    kSep,
    kItem(32893, "浮き画像を合成(&M)"),

    kMenu("選択範囲(&S)"),
    kItem(57642, "全て選択(&A)"),
    kItem(32772, "反転(&R)"),
    kItem(32815, "選択を囲む四角で反転(&Y)"),
    kItem(57632, "解除(&N)"),
    kSep,
    kItem(32863, "高さを選択にする(&B)"),
    kItem(32864, "透明度を選択にする(&T)"),

    kMenu("パス(&P)"),
    kItem(32780, "開く(&O)"),
    kItem(32782, "閉じる(&C)"),
    kSep,
    kItem(32773, "まとめる(&G)"),
    kItem(32774, "ばらす(&U)"),
    kSep,
    kItem(32775, "全て選択(&A)"),
    kItem(32779, "選択解除(&N)"),
    kSep,
    kItem(32776, "パスを切り取り(&T)"),
    kItem(32777, "パスを複製(&Y)"),
    kItem(32778, "パスを貼り付け(&P)"),

    kMenu("表示(&V)"),
    kItem(59392, "標準ﾂｰﾙ ﾊﾞｰ(&T)"),
    kItem(206, "効果ﾂｰﾙﾊﾞｰ(&K)"),
    kItem(208, "ｳｲﾝﾄﾞｳﾂｰﾙﾊﾞｰ(&W)"),
    kItem(235, "光源の方向ﾂｰﾙﾊﾞｰ(&V)"),
    kItem(59393, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"),
    kSep,
    kItem(32960, "拡大(&I)", "+"),
    kItem(32961, "縮小(&O)", "-"),
    kItem(32962, "等倍(&1)", "1"),
    kItem(32963, "ウィンドウに合わせる(&W)", "0"),
    kSep,
    kItem(32923, "ウインドウを隠す(&H)", "Ctrl+A"),
    kSep,
    PNIX_WINDOW_ITEMS,
    kSep,
    kItem(32811, "完全な選択の境界(&Z)"),
    kItem(32812, "薄い選択の境界(&U)"),

    kMenu("ﾍﾙﾌﾟ(&H)"),
    kItem(57666, "説明書(&H)"),
    kItem(57664, "ﾊﾞｰｼﾞｮﾝ情報(PNix) (&A)..."),
};

constexpr MenuEntry kReduced[] = {
    kMenu("ﾌｧｲﾙ(&F)"),
    kItem(57600, "新規作成(&N)", "Ctrl+N"),
    kItem(57601, "開く(&O)...", "Ctrl+O"),
    kSep,
    kItem(32784, "設定(&I)..."),
    kSep,
    kItem(57616, "最新のﾌｧｲﾙ"),
    kSep,
    kItem(57665, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"),

    kMenu("表示(&V)"),
    kItem(59392, "ﾂｰﾙ ﾊﾞｰ(&T)"),
    kItem(206, "効果ﾂｰﾙﾊﾞｰ(&K)"),
    kItem(208, "ｳｲﾝﾄﾞｳﾂｰﾙﾊﾞｰ(&W)"),
    kItem(235, "光源の方向ﾂｰﾙﾊﾞｰ(&V)"),
    kItem(59393, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"),
    kSep,
    kItem(32923, "ウインドウを隠す(&H)", "Ctrl+A"),
    kSep,
    PNIX_WINDOW_ITEMS,

    kMenu("ﾍﾙﾌﾟ(&H)"),
    kItem(57666, "説明書"),
    kItem(57664, "ﾊﾞｰｼﾞｮﾝ情報(PNix) (&A)..."),
};

#undef PNIX_WINDOW_ITEMS

constexpr MenuEntry kExtra[] = {
    kItem(32952, "", "Ctrl+D"),
};

} // namespace

std::span<const MenuEntry> fullMenu()
{
    return kFull;
}

std::span<const MenuEntry> reducedMenu()
{
    return kReduced;
}

std::span<const MenuEntry> extraAccelerators()
{
    return kExtra;
}

} // namespace pnix
