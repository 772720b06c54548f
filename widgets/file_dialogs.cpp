/*
 * Builds the toolkit's own file dialog with the shell's labels, the string table's filters and the
 * slot's remembered folder, plus a folder chooser built on the same dialog. The constructor loads
 * every slot folder from the store, and done() writes the whole set back only after OK with a path
 * and a valid slot. In a save dialog, choosing a type runs typeChosen, which swaps the extension
 * of the typed name and the default suffix; an open dialog leaves the name alone.
 */
#include "widgets/file_dialogs.h"

#include "platform/program_folders.h"
#include "platform/settings_store.h"
#include "widgets/dialog_texts.h"
#include "widgets/ui_text.h"

#include <QLineEdit>
#include <filesystem>

namespace pnix {
namespace fs = std::filesystem;

CMyFileDialog::CMyFileDialog(bool open, int titleId, int filterId, int slot, const std::string& initialPath,
    SettingsStore& store, QWidget* parent)
    : QFileDialog(parent)
    , m_open(open)
    , m_slot(slot)
    , m_store(store)
{
    // The toolkit's own dialog on every desktop, so that the type change below is seen.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    setWindowTitle(uiText(titleId));
    setLabelText(QFileDialog::LookIn, uiText(dialog_text::kLookIn));
    setLabelText(QFileDialog::FileName, uiText(dialog_text::kFileName));
    setLabelText(QFileDialog::FileType, uiText(dialog_text::kFileType));
    setLabelText(QFileDialog::Accept, uiText(open ? dialog_text::kOpen : dialog_text::kSave));
    setLabelText(QFileDialog::Reject, uiText(dialog_text::kCancel));

    // All slots are loaded at once, because done() saves the whole set back and not just this
    // slot.
    exchangeFileDialogFolders(m_store, Direction::Load, m_folders);

    const fs::path initial(initialPath);
    // The stem drops the last extension: "picture.tif" gives "picture".
    const std::string name = initial.stem().string();
    const std::string extension = extensionOf(initial.filename().string());

    m_filters = parseFileFilter(loadString(filterId));
    for (const FileFilterEntry& entry : m_filters)
        m_qtFilters << QString::fromStdString(toolkitFilter(entry));
    std::string defaultExtension;
    if (!m_filters.empty()) {
        setNameFilters(m_qtFilters);
        // Picks the entry that matches the initial name's extension, and that entry's first
        // extension becomes the suffix a typed name without one receives.
        int index = filterIndexForExtension(m_filters, extension);
        selectNameFilter(m_qtFilters.at(index));
        defaultExtension = firstExtension(m_filters[size_t(index)]);
    }
    // The suffix stays empty when there are no filters, so nothing is appended to a typed name.
    setDefaultSuffix(QString::fromStdString(defaultExtension));

    // A bare name such as "picture.tif" has no folder and starts in the slot's remembered folder.
    fs::path folder = initial.has_parent_path() ? initial.parent_path() : resolveSlotFolder(m_folders, slot);
    setDirectory(QString::fromStdString(folder.string()));

    // An open dialog offers the name without its extension; a save dialog offers it with the
    // default extension, or the whole file name when no entry gives one.
    if (!name.empty()) {
        if (open)
            selectFile(QString::fromStdString(name));
        else
            selectFile(
                QString::fromStdString(defaultExtension.empty() ? initial.filename().string()
                                                                : replaceExtension(name, defaultExtension)));
    }
    // Only save dialogs follow the chosen type.
    if (!open)
        connect(this, &QFileDialog::filterSelected, this, &CMyFileDialog::typeChosen);
}

std::string CMyFileDialog::path() const
{
    return m_path;
}

int CMyFileDialog::filterIndex() const
{
    // Gives -1 when the selected filter text is not one of this dialog's entries.
    return int(m_qtFilters.indexOf(selectedNameFilter()));
}

QString CMyFileDialog::nameFieldText() const
{
    // Reads the toolkit dialog's name field by its object name and gives an empty text when that
    // child is not found.
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        return edit->text();
    return {};
}

void CMyFileDialog::typeChosen(const QString& filter)
{
    // Maps the filter text back to its entry by position; an unknown text changes nothing.
    const qsizetype index = m_qtFilters.indexOf(filter);
    if (index < 0)
        return;
    const std::string extension = firstExtension(m_filters[size_t(index)]);
    if (extension.empty())
        return; // "all files" names no extension to give
    setDefaultSuffix(QString::fromStdString(extension));
    const QString name = nameFieldText();
    // An empty name stays empty; otherwise, for example, "picture.tif" becomes "picture.pnx" when
    // the chosen entry's first extension is pnx.
    if (!name.isEmpty())
        selectFile(QString::fromStdString(replaceExtension(name.toStdString(), extension)));
}

void CMyFileDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        const QStringList files = selectedFiles();
        // Only the first selected file is kept, or an empty path when there is none.
        m_path = files.isEmpty() ? std::string() : files.first().toStdString();
        // Without a path, or with a slot outside the slot range, the path is still kept but
        // nothing is stored.
        if (!m_path.empty() && m_slot >= 0 && m_slot < kFileDialogSlotCount) {
            // Only this slot changes; the other slots are written back with the values loaded in
            // the constructor.
            m_folders[size_t(m_slot)] = storedSlotFolder(fs::path(m_path).parent_path());
            exchangeFileDialogFolders(m_store, Direction::Save, m_folders);
        }
    }
    // A cancel reaches here too, but leaves m_path empty and the store untouched.
    QFileDialog::done(result);
}

CChooseFolder::CChooseFolder(const QString& initialFolder, const QString& title, QWidget* parent)
    : QFileDialog(parent)
{
    // The toolkit's own dialog is needed so that the file type widgets can be found by name
    // further down.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ShowDirsOnly);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowTitle(title);
    // The location list stands for the template's drive list, the name field for its folder.
    setLabelText(QFileDialog::LookIn, uiText(dialog_text::kDriveList));
    setLabelText(QFileDialog::FileName, uiText(dialog_text::kFolderList));
    setLabelText(QFileDialog::Accept, uiText(dialog_text::kChoose));
    setLabelText(QFileDialog::Reject, uiText(dialog_text::kCancel));
    // Without an initial folder, the chooser starts in the user data folder.
    setDirectory(initialFolder.isEmpty() ? QString::fromStdString(userDataFolder().string()) : initialFolder);
    // Folders only: the file type row has nothing to offer.
    for (const char* name : { "fileTypeLabel", "fileTypeCombo" }) {
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name)))
            w->hide();
    }
}

QString CChooseFolder::folder() const
{
    const QStringList files = selectedFiles();
    // With nothing selected the current folder is used. The slash is added only once, so "/a/b"
    // and "/a/b/" both give "/a/b/".
    QString folder = files.isEmpty() ? directory().absolutePath() : files.first();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace pnix
