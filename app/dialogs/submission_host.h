// What the submission wizard needs of the dialog that holds its three pages
// (the dialog host TSettingsForm implements it): the dialog itself, as the
// parent of the wizard's messages and the one to close; the pages to build
// on and to show; and the modal opening on the terms page.
#pragma once

class QDialog;
class QString;
class QWidget;

namespace app {

class TSubmissionHost {
public:
    // The wizard's pages: the terms, author and filter details, the summary.
    enum class TSheet { Terms, Details, Summary };

    virtual ~TSubmissionHost() = default;
    virtual QDialog& Dialog() = 0;
    virtual QWidget* Sheet(TSheet sheet) const = 0;
    virtual void ShowSheet(TSheet sheet) = 0;
    // Shows the dialog modally on the terms page with this caption.
    virtual void OpenOnTerms(const QString& caption) = 0;
};

}  // namespace app
