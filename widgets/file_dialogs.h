#pragma once
// CMyFileDialog: the open/save file dialog with a remembered folder per kind of file (slot),
// stored relative to the program folder, the string table's filters, and in a save dialog the
// extension of the typed name following the chosen file type. CChooseFolder: a folder picker.
#include "shell/file_dialog_rules.h"

#include <QFileDialog>
#include <string>
#include <vector>

namespace pnix {

class SettingsStore;

class CMyFileDialog : public QFileDialog {
    Q_OBJECT
public:
    // `initialPath`: a file name, or a path whose folder is where the dialog starts (without a
    // folder the slot's remembered folder is used). The slot folders are read from `store` now
    // and written back after OK.
    CMyFileDialog(bool open, int titleId, int filterId, int slot, const std::string& initialPath,
        SettingsStore& store, QWidget* parent = nullptr);

    bool isOpenDialog() const { return m_open; }
    // The chosen file after OK.
    std::string path() const;
    // The chosen filter entry and the extension a typed name without one receives.
    int filterIndex() const;
    const std::vector<FileFilterEntry>& filters() const { return m_filters; }
    // The text of the name field.
    QString nameFieldText() const;

    using QFileDialog::accept; // public, as QDialog's
    void done(int result) override;

private:
    void typeChosen(const QString& filter);

    bool m_open;
    int m_slot;
    SettingsStore& m_store;
    FileDialogFolders m_folders;
    std::vector<FileFilterEntry> m_filters;
    QStringList m_qtFilters;
    std::string m_path;
};

class CChooseFolder : public QFileDialog {
    Q_OBJECT
public:
    CChooseFolder(const QString& initialFolder, const QString& title, QWidget* parent = nullptr);
    // The chosen folder after OK, ending in "/".
    QString folder() const;
    using QFileDialog::accept;
};

} // namespace pnix
