// Dialogs: the simple message dialog, the application's exception box and the open dialog, all
// through an installable dialog service (Qt dialogs in the program, a script in tests).
#pragma once

#include "platform/vcl/classes.h"

namespace vcl {

struct OpenDialogRequest {
    AnsiString title;
    AnsiString filter;  // "description|pattern|description|pattern..."
    int filterIndex = 1;
    AnsiString initialDir;
    AnsiString fileName;
    AnsiString defaultExt;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // Modal; return when the user has closed the dialog.
    virtual void ShowMessage(const AnsiString& text, const AnsiString& caption) = 0;
    virtual void ShowException(const AnsiString& text, const AnsiString& caption) = 0;
    // True on a confirmed choice, whose path is then in request.fileName.
    virtual bool ExecuteOpenDialog(OpenDialogRequest& request) = 0;
};

// Process-wide; null puts back the fallback, which writes messages to standard error and
// cancels every open dialog.
void InstallDialogService(DialogService* service);
DialogService* InstalledDialogService();

}  // namespace vcl

// The simple message dialog, captioned with the application's title.
void ShowMessage(const AnsiString& Msg);

class TCommonDialog : public TComponent {
public:
    explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
    static const vcl::ClassInfo& StaticClass();

    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& v) { title_ = v; }
    virtual bool Execute() = 0;

private:
    AnsiString title_;
};

// Chooses a file name; the file need not exist, and no question is asked about replacing one.
class TOpenDialog : public TCommonDialog {
public:
    explicit TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
    static const vcl::ClassInfo& StaticClass();

    const AnsiString& Filter() const { return filter_; }
    void SetFilter(const AnsiString& v) { filter_ = v; }
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int v) { filterIndex_ = v; }
    const AnsiString& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const AnsiString& v) { defaultExt_ = v; }
    const AnsiString& InitialDir() const { return initialDir_; }
    void SetInitialDir(const AnsiString& v) { initialDir_ = v; }
    const AnsiString& FileName() const { return fileName_; }
    void SetFileName(const AnsiString& v) { fileName_ = v; }

    // Shows the dialog modally; true when the user chose a file and confirmed, the path then in
    // FileName, with "." and DefaultExt added to a name that has no extension.
    bool Execute() override;

private:
    AnsiString filter_;
    int filterIndex_ = 1;
    AnsiString defaultExt_;
    AnsiString initialDir_;
    AnsiString fileName_;
};
