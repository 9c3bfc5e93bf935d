// The command line of rammap-demo, apart from its window: the options it
// takes and what they say, or why they are refused.
//
//   rammap-demo [--keys 11,12,13] [--node 2] [--grab file.png]
//
// --keys   key codes as the key log writes them (two digits: the bit of the
//          key-in mask, then of the key-out mask, each counted from 1),
//          separated by commas; blanks around a code are allowed
// --node   the node to select at start (0-103; its parents are expanded)
// --grab   once the keys are shown, save a picture of the window and quit
#pragma once

#include <QCommandLineParser>
#include <QString>

#include <cstdint>
#include <vector>

namespace rammapdemo {

// A key as the key queue takes it: one bit of each mask.
struct Key {
    uint32_t bKI;
    uint32_t bKO;

    friend bool operator==(const Key&, const Key&) = default;
};

struct Arguments {
    bool help = false;  // --help: show the options and do nothing else
    std::vector<Key> keys;
    int node = -1;  // -1: none chosen
    QString grab;   // empty: no picture
};

// Adds --help, --keys, --node and --grab to parser.
void AddOptions(QCommandLineParser& parser);

// Reads args (the program's name first) with parser and says what they ask
// for. False, with the reason in why (one line, without the program's
// name), when they cannot be followed: an option the program does not take
// or without its value, a key code that is empty or not one of 11-88 with
// both digits 1-8, a node outside 0-103, or an argument that is not an
// option.
bool ReadArguments(QCommandLineParser& parser, const QStringList& args, Arguments* out, QString* why);

}  // namespace rammapdemo
