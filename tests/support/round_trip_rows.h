#pragma once
// A table of rows run at every round trip the operations' fault tables take
// (kOperationRoundTrips, or the table's own `roundTrips`): row(c, roundTrip)
// for each, traced with the row's name and the round trip.

#include "support/simulated_box.h"

#include <gtest/gtest.h>
#include <string>

template <class Rows, class Row, class RoundTrips = decltype(kOperationRoundTrips)>
void EachRowAtEachRoundTrip(const Rows& rows, Row row, const RoundTrips& roundTrips = kOperationRoundTrips) {
    for (const double roundTrip : roundTrips) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(r.name) + ", " + SimulatedBox_RoundTripName(roundTrip));
            row(r, roundTrip);
        }
    }
}
