#pragma once
// A fixture on the simulated box whose box answers after the round trip its
// test is given: the fault tables of the operations run at each of
// kOperationRoundTrips with
//   using PageFaults = AtRoundTrip<PageTest>;
//   TEST_P(PageFaults, ...) { ... }
//   INSTANTIATE_TEST_SUITE_P(RoundTrips, PageFaults, ::testing::ValuesIn(kOperationRoundTrips),
//                            RoundTripParamNamer());

#include "support/simulated_box.h"

#include <gtest/gtest.h>

template <class Fixture>
class AtRoundTrip : public Fixture, public ::testing::WithParamInterface<double> {
protected:
    AtRoundTrip() { this->box.SetRoundTrip(GetParam()); }
};
