#pragma once
// The parameters of an EZF ignition image as its "Ignition parameters" page
// edits them: the calibration of the EZF's vacuum sensor for the altitude the
// car is used at (and its measurement with the box on aux input 3), the
// high-load cruise threshold, and the advance change interval and step.
//
// The calibration spinner holds the negated calibration offset V: the image
// keeps c = -V as a signed byte, with two bytes beside it that follow its
// sign. The altitude is a setting of the program ("Ambient", "Altitude"), not
// of the image. Getters give stored values unclamped; setters write through
// the image and return False when a write was refused or not confirmed.

#include "parameters/parameter_values.h"

#include <QString>
#include <cstdint>
#include <optional>

class EPROM;

// Address-table entries of the EZF image that the page uses.
inline constexpr int16_t EZFPARAM_ENTRY_CALIBRATION = 57;
inline constexpr int16_t EZFPARAM_ENTRY_CALIBRATION_SIGN = 58;
inline constexpr int16_t EZFPARAM_ENTRY_CALIBRATION_FILL = 59;
inline constexpr int16_t EZFPARAM_ENTRY_THRESHOLD = 60;
inline constexpr int16_t EZFPARAM_ENTRY_THRESHOLD_COPY = 61;
inline constexpr int16_t EZFPARAM_ENTRY_ADVANCE_INTERVAL = 62;
inline constexpr int16_t EZFPARAM_ENTRY_ADVANCE_STEP = 63;

// The altitude setting.
inline constexpr const char* EZFPARAM_SETTINGS_SECTION = "Ambient";
inline constexpr const char* EZFPARAM_SETTINGS_ALTITUDE = "Altitude";

// The measurement: the aux input the vacuum sensor is wired to, and how many
// readings are averaged.
inline constexpr int16_t EZFPARAM_SENSOR_AUX_INPUT = 3;
inline constexpr int32_t EZFPARAM_SENSOR_READINGS = 50;

// Texts of the measurement.
inline constexpr const char* EZFPARAM_MEASURE_TITLE = "Read vacuum sensor voltage";
inline constexpr const char* EZFPARAM_MSG_MEASURE =
    "Please make sure ignition is turned on but engine is not running. Alternatively, you can run the engine but "
    "disconnect the vacuum feed to the EZF so that the EZF is seeing atmospheric pressure. Click OK to proceed when "
    "ready.";
inline constexpr const char* EZFPARAM_MSG_NO_SIGNAL =
    "No valid vacuum sensor signal was detected on aux input 3. Please make sure that:\r\n"
    "- The vacuum sensor signal is wired to aux input 3\r\n"
    "- The vacuum sensor is seeing atmospheric pressure (engine not running or vacuum feed to EZF disconnected)\r\n"
    "- Ignition is turned on\r\n"
    "- Altitude setting is correct";

class EZFIgnitionParameters {
public:
    explicit EZFIgnitionParameters(EPROM& image) : image_(image) {}

    // ---- spinner ranges
    static constexpr SpinRange CALIBRATION{-26, 19};
    static constexpr SpinRange ALTITUDE{-2000, 12000, 250};  // feet
    static constexpr SpinRange THRESHOLD{4, 252, 2};
    static constexpr SpinRange ADVANCE_INTERVAL{1, 64};
    static constexpr SpinRange ADVANCE_STEP{1, 24};

    EPROM& Image() const { return image_; }
    bool HasEntries(std::initializer_list<int16_t> entries) const;

    // ---- vacuum sensor calibration (value: -offset)
    int32_t Calibration() const;
    // Writes the byte c = -value and the two bytes that follow its sign
    // (246 and 0 for a negative c, 230 and 255 otherwise), in that order.
    bool SetCalibration(int32_t value);
    static uint8_t CalibrationByte(int32_t value);
    // The sensor voltage at atmospheric pressure that the value stands for at
    // the altitude (feet): "4.61" for 0 at sea level.
    static QString CalibrationText(int32_t value, int16_t altitude);
    // The value an averaged reading of the sensor (0..65535 for 0..5 V) at
    // atmospheric pressure gives at the altitude; nothing when it lies
    // outside the spinner's range (no valid signal).
    static std::optional<int32_t> CalibrationFromReading(double average, int16_t altitude);

    // ---- altitude (feet), a program setting
    // The stored text as the page shows it: the number it starts with
    // (0 for none, or one beyond 16 bits), cut toward zero to a multiple of
    // 250 and limited to the spinner's range.
    static int16_t AltitudeFromSetting(const QString& stored);
    static QString AltitudeFeetText(int32_t feet);
    static QString AltitudeMetresText(int32_t feet);

    // ---- high-load cruise threshold
    int32_t Threshold() const;
    bool SetThreshold(int32_t value);  // the byte and its copy
    // The vacuum in inHg the threshold stands for with the calibration the
    // image holds now: "12.1" for 128 with calibration 0.
    QString ThresholdText(int32_t value) const;

    // ---- transient conditions
    int32_t AdvanceInterval() const;  // sparks: 256 - the stored byte
    bool SetAdvanceInterval(int32_t value);
    static QString AdvanceIntervalText(int32_t value);
    int32_t AdvanceStep() const;
    bool SetAdvanceStep(int32_t value);
    static QString AdvanceStepText(int32_t value);  // degrees per spark, "0.0"

private:
    EPROM& image_;
};

// Reads the vacuum sensor on aux input 3 as the calibration takes it: the
// input's channel unfiltered, EZFPARAM_SENSOR_READINGS readings averaged;
// afterwards the channel's filter is the input's own setting again, also when
// the measurement failed, sent until the box confirms it (`filterBack` False
// when it never did). Only answered readings count: a reading the box left
// unanswered is asked again (COMMS_QUESTION_ATTEMPTS questions at most), and
// one that never got an answer ends the measurement at once with nothing
// measured, since a lost reading taken for 0 V would shift the average.
std::optional<double> EZF_ReadVacuumSensor(bool& filterBack);
