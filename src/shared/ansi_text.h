#pragma once
// Text in the 8-bit code page of the files the program shares with
// spreadsheet programs (Windows-1252): one byte per character, so a degree
// sign is the byte 0xB0 whatever system wrote or reads the file.

#include <QByteArray>
#include <QString>
#include <QStringView>

// Every byte stands for one character; the five bytes the code page leaves
// unassigned stand for the control characters of the same number.
QString Misc_FromAnsi(const char* data, qsizetype size);
// Appends the text's bytes; a character the code page lacks becomes "?".
// False when one did.
bool Misc_AppendAnsi(QByteArray& out, QStringView text);
QByteArray Misc_ToAnsi(QStringView text);
