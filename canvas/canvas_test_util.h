#pragma once
// Fixtures shared by the canvas model's tests: the tools and the pen a model paints with.
#include "canvas/canvas_model.h"
#include "paint/pen.h"
#include "paint/tool_options.h"

#include <array>
#include <gtest/gtest.h>

namespace pnix::test {

using ToolTable = std::array<ToolOptions, kToolTableSize>;

// Every tool at its defaults.
inline ToolTable defaultToolTable()
{
    ToolTable options;
    for (int tool = 0; tool < kToolTableSize; ++tool)
        options[size_t(tool)] = defaultToolOptions(tool);
    return options;
}

// `pen` made a 5-pixel pen at spacing 20, its tips built into `tips`.
inline void makeFivePixelPen(Pen& pen, PenTips& tips)
{
    pen.size = 5;
    pen.spacing = 20;
    pen.applyDefaults();
    EXPECT_TRUE(pen.buildTips(tips));
}

// `model` reads each tool's options from `options` (kept alive by the caller) and paints with `pen`.
inline void useTools(CanvasModel& model, const ToolTable& options, const Pen& pen, const PenTips& tips)
{
    model.setOptionsQuery([&options](int tool) -> const ToolOptions& { return options[size_t(tool)]; });
    model.setPen(&pen, &tips);
}

} // namespace pnix::test
