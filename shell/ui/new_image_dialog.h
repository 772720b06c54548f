#pragma once
// The new-image dialog (138 "新しい画像"): file name, width and height with their spin buttons,
// "比率を保つ" and the initial height. It opens with the last accepted size (section "NewDoc"),
// keeps the width-to-height ratio while the box is ticked, and writes "NewDoc" when it closes
// unless the caller said not to.
#include "shell/dialog_rules.h"
#include "widgets/control_host.h"

#include <QString>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace pnix {

class SettingsStore;
class SliderEdit;

class CNewImageDialog : public ControlDialog {
    Q_OBJECT
public:
    // Control ids of the template.
    static constexpr int kFileNameId = 1134;
    static constexpr int kWidthId = 1000; // with its spin buttons 1028
    static constexpr int kHeightId = 1002; // with its spin buttons 1030
    static constexpr int kKeepRatioId = 1076;
    static constexpr int kInitialHeightId = 1255;

    // Loads "NewDoc" from `store`, which must outlive the dialog.
    explicit CNewImageDialog(SettingsStore& store, QWidget* parent = nullptr);

    void setFileName(const QString& name);
    QString fileName() const;
    // The accepted size (valid after "作成").
    int imageWidth() const { return m_settings.width; }
    int imageHeight() const { return m_settings.height; }
    int initialHeight() const;
    // false after a creation that failed: closing then writes nothing.
    void setRemember(bool remember) { m_remember = remember; }
    // false when the caller writes an accepted size itself, once the image was made; Cancel
    // still writes the ratio box.
    void setRememberAccepted(bool remember) { m_rememberAccepted = remember; }
    const NewImageSettings& remembered() const { return m_settings; }

    // "作成": both fields must hold numbers above 0, else a message and the dialog stays open.
    void accept() override;
    void done(int result) override;

private:
    void fieldEdited(QSpinBox* edited, QSpinBox* other, bool editedIsWidth);
    void keepRatioToggled(bool on);

    SettingsStore& m_store;
    NewImageSettings m_settings;
    bool m_remember = true;
    bool m_rememberAccepted = true;
    bool m_settingPartner = false;
    QLineEdit* m_name;
    QSpinBox* m_width;
    QSpinBox* m_height;
    QCheckBox* m_keepRatio;
    SliderEdit* m_initialHeight;
};

} // namespace pnix
