/*
 * Names the ids of the string table so that callers pass str:: constants to loadString instead of
 * bare numbers. loadString gives the row's text, or an empty view for an id with no row. The
 * constants sit under topic headings rather than in numeric order, so a group can mix resource
 * numbers with the program's own 900xx numbers. The rows themselves must stay sorted by strictly
 * increasing id. Regsweep's constants index a separate table that loadString never searches.
 */
#pragma once
// Named ids of the string table (resources/string_table.cpp). Ids from 90001 on are the
// program's own numbers for texts that have no resource number of their own.

namespace pnix::str {

// Framework
constexpr int kDocumentTypeStrings = 128;
constexpr int kAppName = 57344;
// The test expects this text in half-width katakana, compared byte for byte. A text tool that
// converts it to full-width forms would break that test.
constexpr int kReady = 57345;
constexpr int kScrollLockIndicator = 59139;
// In the test the text of this id is the ASCII word Japan, a locale name rather than a message.
constexpr int kLocaleName = 61286;

// Start-up, settings and dialogs
constexpr int kRegistryVersionQuestion = 61407;
constexpr int kOleInitFailed = 61228;
constexpr int kHistoryMaxInvalid = 61253;
constexpr int kImageSizeInvalid = 61254;
constexpr int kMinLeftMemoryInvalid = 61285;
constexpr int kChoosePluginFolderTitle = 61255;
constexpr int kNoPluginPath = 61320;
constexpr int kNotAnInteger = 61712;
constexpr int kNotANumber = 61713;
// 90050 has no row; the test reads it as empty. The program's own numbers are therefore not
// contiguous, and a new constant needs its own row, or loadString returns an empty view for it.
constexpr int kSettingsNotSaved = 90060;
constexpr int kSettingsLockedByOther = 90061;

// Memory, document and image files
constexpr int kNotEnoughMemoryRetry = 90001;
constexpr int kUntitled = 90002;
constexpr int kNoImageTitle = 90003;
constexpr int kNoFileName = 90004;
constexpr int kOpeningFile = 61258;
constexpr int kSavingFile = 61259;
constexpr int kUnsupportedImageFormat = 61260;
constexpr int kConvertingImage = 61263;
constexpr int kCanvasStuck = 61408;
// Its text breaks lines with \r\n and indents with full-width spaces. The test compares it
// exactly, so converting line ends in the table makes that test fail.
constexpr int kTiffSaveWarning = 61427;
constexpr int kDocumentFileVersion = 61426;
constexpr int kDocumentDamaged = 90062;
constexpr int kOpenImageFilter = 61247;
constexpr int kSaveDocumentFilter = 61248;
// The text starts with a blank, so it can be appended straight after a title. Trimming the row
// would join it to the title.
constexpr int kModifiedTitleSuffix = 61242;

// BMP and TIFF
constexpr int kNotBitmapFile = 61257;
constexpr int kDibBadFormat = 61256;
constexpr int kTiffCorrupt = 61398;
constexpr int kTiffMissingParameters = 61399;
constexpr int kTiffNoPalette = 61400;
constexpr int kTiffUnsupportedFormat = 61401;
constexpr int kTiffCompressed = 61402;
constexpr int kTiffWriteBug = 61403;
constexpr int kMaskChannelName = 61404;
constexpr int kHeightChannelName = 61280;

// History
constexpr int kUndoing = 90005;
constexpr int kRedoing = 90006;
constexpr int kHistoryInflateFailed = 61252;
// 90009 sits between kNoPen (90008) and kComposingFloat (90010) of the canvas group, so the 900xx
// numbers interleave across groups. Pick a number that no row uses, not the next one in the group.
constexpr int kPathHistoryFailed = 90009;

// Canvas, floating image, image commands and exports
constexpr int kFloatBlocksPainting = 90007;
constexpr int kNoPen = 90008;
constexpr int kComposingFloat = 90010;
constexpr int kToolWorking = 90011;
constexpr int kImageModeBug = 61323;
constexpr int kResizingImage = 61417;
constexpr int kRemovingBackground = 61418;
constexpr int kCursorPositionFormat = 61261;
constexpr int kExportImageFilter = 90012;
// 90150 to 90162 form a later run of the program's own numbers, apart from the 90001–90049 run.
// Both runs are found by loadString only if rows exist for them.
constexpr int kExportImageFilterPng = 90150;
constexpr int kSaveDocumentFilterPng = 90151;
constexpr int kOpenImageFilterPng = 90152;
constexpr int kOpenDocumentTitle = 90153;
constexpr int kSaveDocumentAsTitle = 90154;
constexpr int kSaveColourChannelTitle = 90013;
constexpr int kSaveHeightChannelTitle = 90014;
constexpr int kSaveSelectionTitle = 90015;
constexpr int kSaveShadedImageTitle = 90016;
constexpr int kSaveSeamlessShadedImageTitle = 90017;
constexpr int kPasteImageFileTitle = 90018;
constexpr int kPasteHeightFileTitle = 90019;
constexpr int kPasteSelectionFileTitle = 90020;
constexpr int kSaveNormalMapTitle = 90155;
constexpr int kSaveHeight16Title = 90156;
constexpr int kNormalMapFilter = 90157;
constexpr int kPngOnlyFilter = 90158;
constexpr int kNormalGreenLabel = 90159;
constexpr int kNormalGreenUp = 90160;
constexpr int kNormalGreenDown = 90161;
constexpr int kNormalSeamless = 90162;

// Paths
constexpr int kCurveBufferOverflow = 61264;
constexpr int kIllustratorFileFilter = 61246;
constexpr int kSavePathTitle = 61304;
constexpr int kOpenPathTitle = 61305;
constexpr int kSavingPath = 61414;
constexpr int kOpeningPath = 61415;

// Pens and textures
constexpr int kPenImageTooLarge = 61265;
constexpr int kBuildingPenThumbnail = 61345;
constexpr int kPenFileCorrupt = 61266;
constexpr int kPenFileVersion = 61268;
constexpr int kPenFileFilter = 61244;
constexpr int kOpenPenFileTitle = 61307;
constexpr int kOpenPenImageTitle = 61306;
constexpr int kBuildingTextureThumbnail = 61405;
constexpr int kOpeningTextureImage = 61406;
constexpr int kTextureFileVersion = 61317;
constexpr int kTextureFileCorrupt = 61318;
constexpr int kTextureFileFilter = 61315;
constexpr int kOpenTextureFileTitle = 61316;
constexpr int kOpenTextureImageTitle = 61313;
constexpr int kNoTextureImageFile = 61312;

// Light settings
constexpr int kLightFileVersion = 61270;
constexpr int kLightFileFilter = 61243;
constexpr int kOpenLightFileTitle = 61309;
constexpr int kSaveLightFileTitle = 61308;

// Palette
constexpr int kPaletteFileVersion = 61425;

// Plug-in filters
constexpr int kSearchPluginsFirst = 61274;
constexpr int kPluginCacheVersion = 61281;
constexpr int kOtherCategory = 61282;
constexpr int kNoFilterOnFloat = 61283;
constexpr int kFilterUnavailable = 61284;
constexpr int kFilterBadMode = 61291;
constexpr int kHostInsufficient = 61292;
constexpr int kPropertyUndefined = 61293;
constexpr int kColumnStepUnsupported = 61294;
constexpr int kInvalidSamplePoint = 61295;
constexpr int kUnknownFilterError = 61296;
constexpr int kFilterAbortedSuffix = 61314;
constexpr int kPixiaChannelsUnsupported = 61331;
constexpr int kPixiaLoadFailed = 61332;
// These two are in the plug-in group but carry 900xx numbers that continue straight after
// kLightnessLabel (90038) in the slider group.
constexpr int kAlphaChannelName = 90039;
constexpr int kWorkPathName = 90040;

// Main frame and tool windows
constexpr int kProgressIndicator = 61249;
constexpr int kStandardToolBarTitle = 61271;
constexpr int kToolsToolBarTitle = 61272;
constexpr int kWindowsToolBarTitle = 61273;
constexpr int kLightDirectionToolBarTitle = 61287;
constexpr int kChildWindowFailed = 61333;
constexpr int kPageTools = 61334;
constexpr int kPageToolOptions = 61335;
constexpr int kPageAllColours = 61336;
constexpr int kPageIntermediateColours = 61337;
constexpr int kPagePenEditor = 61338;
constexpr int kPagePenList = 61339;
constexpr int kPageShading = 61340;
constexpr int kPageInfo = 61341;
constexpr int kPageTextureList = 61342;
constexpr int kPageColourAdjust = 61420;
constexpr int kPagePalette = 61421;

// Slider labels and formats
constexpr int kIntegerFormat = 61326;
// A printf-style format: one %d for the value, and %% for a literal percent sign. Formatting it
// any other way would print both percent signs.
constexpr int kPercentFormat = 61327;
constexpr int kDegreesFormat = 61397;
constexpr int kAmbientBrightnessLabel = 61393;
constexpr int kLightBrightnessLabel = 61394;
constexpr int kHighlightBrightnessLabel = 61395;
constexpr int kHighlightSizeLabel = 61396;
constexpr int kDensityLabel = 90021;
constexpr int kWarpLevelLabel = 90022;
constexpr int kPenSizeLabel = 90023;
constexpr int kPenSizeFormat = 90024;
constexpr int kEdgeRatioLabel = 90025;
constexpr int kSpacingLabel = 90026;
constexpr int kSpacingFormat = 90027;
constexpr int kFadeLabel = 90028;
constexpr int kFadeCountFormat = 90029;
constexpr int kInitialHeightLabel = 90030;
constexpr int kCompressionLabel = 90031;
constexpr int kCompressionFormat = 90032;
constexpr int kRedLabel = 90033;
constexpr int kGreenLabel = 90034;
constexpr int kBlueLabel = 90035;
constexpr int kHueLabel = 90036;
constexpr int kSaturationLabel = 90037;
constexpr int kLightnessLabel = 90038;

// Combo entries: colour, height and selection calc
constexpr int kCalcNormal = 61353;
constexpr int kCalcNone = 61354;
constexpr int kColorCalcLighter = 61355;
constexpr int kColorCalcDarker = 61356;
constexpr int kColorCalcLighterHeightLinked = 61357;
constexpr int kColorCalcDarkerHeightLinked = 61358;
constexpr int kCalcFlat = 61359;
constexpr int kCalcThreshold = 61360;
constexpr int kCalcHollow = 61361;
constexpr int kColorCalcMix = 61362;
constexpr int kColorCalcBackground = 61363;
constexpr int kBumpCalcHigher = 61364;
constexpr int kBumpCalcLower = 61365;
constexpr int kBumpCalcHigherColourLinked = 61366;
constexpr int kBumpCalcLowerColourLinked = 61367;
// In the test, overlap mode "add" uses this same text. No separate overlap constant for it appears
// in this file.
constexpr int kCalcAdd = 61368;
constexpr int kBumpCalcSubtract = 61369;
constexpr int kBumpCalcSmoothAdd = 61370;
constexpr int kBumpCalcSmoothSubtract = 61371;
constexpr int kCalcInvert = 61372;
constexpr int kBumpCalcIncreaseDecrease = 61373;
constexpr int kSelectCalcNew = 61376;
constexpr int kSelectCalcExclude = 61377;

// Combo entries: pens, warp and the blur, finger and eraser pages
constexpr int kOverlapCompare = 61378;
constexpr int kOverlapIncrease = 61379;
constexpr int kOverlapSmooth = 61380;
constexpr int kEdgeHemisphere = 61381;
constexpr int kEdgeCone = 61382;
constexpr int kEdgePointed = 61383;
constexpr int kEdgeGentle = 61384;
constexpr int kEdgeDiamond = 61385;
constexpr int kEdgeSquare = 61386;
constexpr int kWarpDilateByHeight = 61389;
constexpr int kWarpErodeByHeight = 61390;
constexpr int kWarpDilateByDensity = 61391;
constexpr int kWarpErodeByDensity = 61392;
// The five blur strengths take the consecutive numbers 90041 to 90045, from weakest to strongest
// by name.
constexpr int kBlurStrengthWeak = 90041;
constexpr int kBlurStrengthRatherWeak = 90042;
constexpr int kBlurStrengthMedium = 90043;
constexpr int kBlurStrengthRatherStrong = 90044;
constexpr int kBlurStrengthStrong = 90045;
constexpr int kBlurHeightDilate = 90046;
constexpr int kBlurHeightErode = 90047;
constexpr int kFingerMoreOpaque = 90048;
constexpr int kEraseKeepHeight = 90049;
// Pen pressure on the tool options pages: the two combos' labels and their choices.
constexpr int kPressure = 90300;
constexpr int kPressureNone = 90301;
constexpr int kPressureSize = 90302;
constexpr int kPressureDensity = 90303;
constexpr int kPressureBoth = 90304;
constexpr int kPressureCurve = 90305;
constexpr int kPressureLinear = 90306;
constexpr int kPressureSoft = 90307;
constexpr int kPressureHard = 90308;

// Regsweep's own texts (a separate table; their ids are those of Regsweep's resources).
namespace regsweep {
// These small ids belong to Regsweep's table and are read through regsweepStringRows. The test
// expects loadString(1), loadString(6) and loadString(1001) to be empty, so passing one of them to
// loadString yields no text.
constexpr int kNothingRegistered = 1;
constexpr int kRemovedAllUsersAndFileType = 2;
constexpr int kRemovedCurrentUser = 3;
constexpr int kRemovedFileType = 4;
constexpr int kRemovedAllUsersFileTypeKept = 5;
constexpr int kRemovedFileTypeNoSettings = 6;
// The choice ids start at 1000, clear of the message ids 1 to 6, so the two sets cannot collide
// within Regsweep's own table.
constexpr int kChoiceAllUsers = 1000;
constexpr int kChoiceCurrentUser = 1001;
constexpr int kChoiceFileTypes = 1002;
} // namespace regsweep

} // namespace pnix::str
