#pragma once
// The texts of the shell's dialog templates that have no number in the string table: captions,
// group titles, units and buttons. Control texts that do have a number (a control's id) are
// loaded from the string table by that id.

namespace pnix::dialog_text {

// Dialog 138, the new image.
inline constexpr char kNewImageTitle[] = "新しい画像";
inline constexpr char kCreate[] = "作成";
inline constexpr char kCancel[] = "取り消し";

// Dialog 173, the settings.
inline constexpr char kSettingsTitle[] = "設定";
inline constexpr char kHistoryGroup[] = "履歴";
inline constexpr char kHistoryUnit[] = "回";
inline constexpr char kMemoryUnit[] = "MB";
inline constexpr char kStartGroup[] = "起動時";
inline constexpr char kSizeTimes[] = "×";
inline constexpr char kPluginGroup[] = "ﾌﾟﾗｸﾞｲﾝ";
inline constexpr char kExperimental[] = "(実験的)";
inline constexpr char kSliderColourGroup[] = "スライダーの色";
inline constexpr char kCursorGroup[] = "カーソル";
inline constexpr char kApply[] = "設定";

// Dialog 251, the confirmation.
inline constexpr char kConfirmTitle[] = "確認";
inline constexpr char kContinue[] = "続ける";

// Dialog 198, the folder chooser.
inline constexpr char kFolderList[] = "フォルダ(&F)";
inline constexpr char kDriveList[] = "ドライブ"; // "ドライブ(&V)"; this label shows no mnemonic
inline constexpr char kChoose[] = "選択";

// The file dialog's own labels.
inline constexpr char kLookIn[] = "ファイルの場所:"; // this label shows no mnemonic
inline constexpr char kFileName[] = "ファイル名(&N):";
inline constexpr char kFileType[] = "ファイルの種類:"; // this label shows no mnemonic
inline constexpr char kOpen[] = "開く(&O)";
inline constexpr char kSave[] = "保存(&S)";

// Dialog 100, the about box.
inline constexpr char kAboutTitle[] = "ﾊﾞｰｼﾞｮﾝ情報(PNix)";
inline constexpr char kJapaneseEdition[] = "(日本語版)";
inline constexpr char kAboutName[] = "PNix バージョン 0.1";
inline constexpr char kAboutMaker[] = "Copyright (C) PNix の開発者";
inline constexpr char kOk[] = "OK";

} // namespace pnix::dialog_text
