#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The one rule for the names of the safe writer's temporary files, which stand beside their
// target: "~", seven lowercase hex digits, ".tmp" (12 characters). Short, so that on Windows
// every target of up to 259 characters whose own name has at least 12, and every target of up
// to 247, leaves room for its temporary file within MAX_PATH.
//
// Every digit is random (28 bits): another user who makes files of such names in a shared
// folder cannot take them all, nor guess the next one. The writer's mark, not the name, tells
// its own files from others, so a name of this shape is all the rule asks.
inline constexpr std::size_t temporaryNameLength = 12;

// The name of the low 28 bits of nonce.
std::string TemporaryName(std::uint32_t nonce);
bool IsTemporaryName(std::string_view name);

// A name of the rule drawn from the system's random source, which no other process shares,
// however close together they start. False when the source fails.
bool RandomTemporaryName(std::string& name);
