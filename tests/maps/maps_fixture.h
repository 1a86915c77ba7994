#pragma once
// Every map-editing test starts with the fakes installed, live update off, a
// recording running-PEM port in place of the device link and a grid whose
// cell-value dialog answers from a queue.

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "maps/cell_grid.h"
#include "maps/table_editor.h"
#include "shared/misc_resources.h"
#include "support/fakes.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>

// A cell-value dialog that records what it was asked and answers from a queue
// (cancel once the queue is empty).
struct ScriptedCellInput {
    struct Asked {
        QString prefill;
        double lower, upper;
    };
    std::deque<std::optional<QString>> answers;
    std::vector<Asked> asked;

    void InstallOn(CellGrid& grid) {
        grid.SetCellInput([this](const QString& prefill, double lower, double upper) -> std::optional<QString> {
            asked.push_back({prefill, lower, upper});
            std::optional<QString> a;  // taken by swap, as in ScriptedPrompter::InputBox
            if (answers.empty()) return a;
            a.swap(answers.front());
            answers.pop_front();
            return a;
        });
    }
};

// The settings of one map as a tab's catalogue would give them.
struct MapSetup {
    int16_t map = 0;
    int16_t xAxis = 0;
    int16_t yAxis = 0;
    int16_t dataType = 0;
    int32_t min = 0;
    int32_t max = 0;
    int32_t offset = 0;
    float factor = 0;
    int16_t step1 = 1;
    int16_t step2 = 10;
};

// The LH 2.3 base fuel map (cat) and the EZK maps, as the catalogues set them up.
inline const MapSetup kBaseFuelMap{1, TableEditor::MAPRPMAXIS, TableEditor::MAPMAFAXIS, 0, -128, 127, -128, 1.0F / 512, 1, 10};
inline const MapSetup kPrimaryLoadMap{3, TableEditor::MAPRPMAXIS, TableEditor::MAPMAFAXIS, 0, 0, 65535, 0, 0, 1, 10};
inline const MapSetup kEZKCruiseMap{17, TableEditor::IGNRPMAXIS1, TableEditor::IGNLOADAXIS, TableEditor::DATAIGNABS, 16, 176, 0, 1.0F / 512, 1, 8};
inline const MapSetup kEZKWarmupMap{13, TableEditor::IGNCOOLANTAXIS, 0, TableEditor::DATAIGNREL, 0, 176, 0, 1.0F / 512, 1, 8};
inline const MapSetup kEZKKnockMap{25, TableEditor::IGNRPMAXIS2, 0, TableEditor::DATAIGNDEGS, 0, 54, 0, 1.0F / 512, 1, 8};
inline const MapSetup kEZKCylinderTrim{44, TableEditor::IGNCYLAXIS, 0, TableEditor::DATAIGNDEGS, 0, 32, 0, 1.0F / 512, 1, 8};

class MapsTest : public ::testing::Test {
protected:
    MapsTest() {
        EPROM_static_ResetLiveUpdate();
        input.InstallOn(grid);
    }
    ~MapsTest() override {
        EPROM_static_ResetLiveUpdate();
        EPROM_static_Reset();
    }

    static std::shared_ptr<EPROM> BaseImage(const char* name) { return TestImage_Base(name); }
    static std::shared_ptr<EPROM> Built(const ImageBuilder& builder) { return TestImage_Built(builder); }

    // Binds the fixture's editor to the grid and renders the map.
    TableEditor& Bind(const std::shared_ptr<EPROM>& image, const MapSetup& s) {
        editor = std::make_unique<TableEditor>();
        editor->SetEPROM(image);
        editor->SetControl(&grid);
        editor->SetIncdec1StepSize(s.step1);
        editor->SetIncdec2StepSize(s.step2);
        editor->SetMap(s.map);
        editor->SetCellMinValue(s.min);
        editor->SetCellMaxValue(s.max);
        editor->SetCellValueOffset(s.offset);
        editor->SetCellFactor(s.factor);
        editor->SetXAxisType(s.xAxis);
        editor->SetYAxisType(s.yAxis);
        editor->SetDataType(s.dataType);
        editor->RenderTable();
        return *editor;
    }

    void Select(int32_t row, int32_t col, int32_t rowSel, int32_t colSel) {
        grid.SetRow(row);
        grid.SetCol(col);
        grid.SetRowSel(rowSel);
        grid.SetColSel(colSel);
    }
    void Select(int32_t row, int32_t col) { Select(row, col, row, col); }

    FakeServices services;
    RecordingPEMPort pem;
    CellGrid grid;
    ScriptedCellInput input;
    std::unique_ptr<TableEditor> editor;
};
