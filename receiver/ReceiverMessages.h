// The receiver's messages, shown in message boxes with no owner, no caption of their own and
// an OK button.
#pragma once

inline constexpr const char* kLaunchFailureMessage = "アプリケーションの起動に失敗しました";
inline constexpr const char* kTableErrorMessage =
    "設定ファイルにエラーがあります。もしくは、設定ファイルを読み込めません。";
inline constexpr const char* kStartupErrorMessage =
    "エラーが発生しました。設定ファイル、Comポートのオープンエラー、通信エラー、"
    "または設定ファイルを直接編集した方は記述にエラーがある可能性もあります";
inline constexpr const char* kReaderErrorMessage =
    "エラーが発生しました。Comポートのオープンエラー、通信エラー、"
    "または設定ファイルを直接編集した方は記述にエラーがある可能性もあります";
