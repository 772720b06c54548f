#pragma once
// The two small pages of the tool windows that belong to the shell: the tool grid (効果), where a
// click chooses the current tool, and the information panel (情報), which shows the numbers of
// the canvas's current operation.
#include "shell/page_arrangement.h"
#include "widgets/control_host.h"

#include <QWidget>
#include <array>
#include <functional>

class QLabel;

namespace pnix {

class ToolGridPage : public QWidget {
    Q_OBJECT
public:
    explicit ToolGridPage(QWidget* parent = nullptr);
    int currentTool() const { return m_tool; }
    // Draws the tool's cell pushed; 0..9.
    void setCurrentTool(int tool);
    QSize sizeHint() const override { return { kToolGridWidth, kToolGridHeight }; }
    // The name of a tool: its command text before the first line break.
    static QString toolName(int tool);

signals:
    // A click on a tool's cell.
    void toolChosen(int tool);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_tool = 0;
};

class InfoPage : public ControlPage {
    Q_OBJECT
public:
    explicit InfoPage(QWidget* parent = nullptr);
    // Shows the values of one operation; fields the kind does not name are blank.
    void showInfo(const InfoInput& input);
    // Blanks every field.
    void clear();
    // The text of a field, by its control id.
    QString fieldText(int controlId) const;

private:
    std::array<QLabel*, INFO_FIELD_COUNT> m_fields {};
};

} // namespace pnix
