#pragma once
// The "Fuel maps" tab as auto-tune sees it (maps/fuel_map_autotune.h), for
// tests and benchmarks without the tab's widgets: a map editor on a plain
// grid, bound to a map of an image as the tab binds it on a selection.

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "maps/cell_grid.h"
#include "maps/fuel_map_autotune.h"
#include "maps/fuel_map_catalogue.h"
#include "maps/table_editor.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

class FakeFuelMapSite : public FuelMapAutotuneSite {
public:
    // A new editor on the grid for an entry of the map list, as the tab's
    // map selection makes one.
    void Select(const QString& text, std::shared_ptr<EPROM> image = Module1_FuelEPROM) {
        entry = text;
        const FuelMapCatalogueRow* row = FuelMapCatalogue_Find(text);
        if (!row) {
            ADD_FAILURE() << "no map entry " << text.toStdString();
            return;
        }
        editor = std::make_unique<TableEditor>();
        editor->SetEPROM(std::move(image));
        editor->SetControl(&grid);
        editor->SetIncdec1StepSize(row->step1);
        editor->SetIncdec2StepSize(row->step2);
        editor->SetMap(row->mapId);
        editor->SetCellMinValue(row->min);
        editor->SetCellMaxValue(row->max);
        editor->SetCellValueOffset(row->offset);
        editor->SetCellFactor(row->factor);
        editor->SetXAxisType(row->xAxis);
        editor->SetYAxisType(row->yAxis);
        editor->SetRequiredThrottlePos(row->throttle);
        editor->RenderTable();
    }

    QString WhichFuelMapIsSelected() const override { return entry; }
    TableEditor* Editor() const override { return editor.get(); }
    void SetMapSelEnabled(bool enabled) override { mapSelEnabled = enabled; }
    void BindOperatingPointControls() override { ++bound; }

    QString entry;
    CellGrid grid;
    std::unique_ptr<TableEditor> editor;
    bool mapSelEnabled = true;
    int bound = 0;
};

