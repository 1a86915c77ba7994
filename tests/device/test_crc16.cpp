/*
 * Checks the 16-bit CRC against fixed values and two of its properties. The register is shared
 * between calls, so CRC_Init has to start each new message before its bytes go through CRC_Update
 * and CRC_Finish.
 */
#include "device/crc16.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

uint16_t crcOf(const QByteArray& bytes) {
    CRC_Init();
    for (const char c : bytes) CRC_Update(static_cast<uint8_t>(c));
    return CRC_Finish();
}

TEST(Crc16, CheckValues) {
    EXPECT_EQ(crcOf("123456789"), 0xE892);
    EXPECT_EQ(crcOf("abc"), 0x9DC1);
    EXPECT_EQ(crcOf(""), 0x2C98);
}

TEST(Crc16, MessageFollowedByItsCrcLowByteFirstLeavesZero) {
    CRC_Init();
    for (const char c : QByteArray("123456789\x92\xE8")) CRC_Update(static_cast<uint8_t>(c));
    EXPECT_TRUE(CRC_IsZero());
    EXPECT_EQ(CRC_Finish(), 0);

    CRC_Init();
    for (const char c : QByteArray("123456789\xE8\x92")) CRC_Update(static_cast<uint8_t>(c));
    EXPECT_FALSE(CRC_IsZero());
    EXPECT_NE(CRC_Finish(), 0);
}

TEST(Crc16, FinishingTwiceContinuesOnTheSameRegister) {
    EXPECT_EQ(crcOf("123456789"), 0xE892);
    // Without a new CRC_Init the second finish acts like two more zero bytes.
    EXPECT_EQ(CRC_Finish(), 0x41AB);
    EXPECT_EQ(crcOf(QByteArray("123456789") + QByteArray(2, '\0')), 0x41AB);
}

}  // namespace
