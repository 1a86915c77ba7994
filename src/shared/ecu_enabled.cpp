/*
 * Answers from the type number alone, without probing any connection.
 */
#include "shared/ecu_enabled.h"

int32_t Misc_IsECUEnabled(int16_t ecuType) { return (ecuType == 1 || ecuType == 2) ? ECU_VIA_PEM : ECU_NOT_ENABLED; }
