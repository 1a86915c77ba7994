#pragma once
// The built-in resources as the tests need them: decoded from their
// containers, and the box firmware as the file a user would pick.

#include "shared/misc_resources.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <optional>

// A built-in resource decoded from its container; empty, and a failed check, when it is missing.
inline QByteArray BuiltInResource(const char* name) {
    std::optional<QByteArray> stored = Misc_LoadCustomResource(QString::fromLatin1(name));
    EXPECT_TRUE(stored.has_value()) << name;
    return stored ? Misc_DecodeResource(*stored) : QByteArray();
}

// The built-in box firmware as the file a user would pick: its total length only.
inline QByteArray BuiltInFirmwareFile() { return BuiltInResource("FIRMWARE").left(10833); }
