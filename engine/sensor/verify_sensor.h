#pragma once

namespace trevik {

struct DeviceRecord;

// Captures the two frames (capture and calibration settings) and hands each
// to the active sensor judge; 1 when both were accepted, else 0. The second
// frame is not taken when the first is rejected.
int CheckFingerprintSensor(DeviceRecord& record);

// "VerifySensor": with the QD427 record's FingerPrintEnable '1', writes the
// phase and adds DEVERR_SENSOR when the sensor test fails; otherwise does
// nothing at all.
void VerifySensor(DeviceRecord& record);

}  // namespace trevik
