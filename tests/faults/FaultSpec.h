#pragma once

// TAMSEL_FAULT as both fault libraries read it (FaultInjection.c, preloaded on POSIX, and
// tests/injection/FaultInjection_win.c on Windows): "FUNCTION N MODE ERROR", MODE once or from,
// several separated by commas. C without the heap, for libraries that stand in for malloc.
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

struct FaultWords {
    char function[40];
    unsigned long call;  // counted from 1
    bool from;           // that call and every later one, else that call only
    char error[48];      // as written: the library gives it its meaning
};

// The next word of *text, ended by a blank, a comma or the end, into word (at most size - 1
// bytes).
static inline bool NextWord(const char** text, char* word, size_t size)
{
    while (**text == ' ')
        ++*text;
    size_t length = strcspn(*text, " ,");
    if (length == 0 || length >= size)
        return false;
    memcpy(word, *text, length);
    word[length] = 0;
    *text += length;
    return true;
}

static inline bool ReadFaultWords(const char** at, struct FaultWords* words)
{
    char number[24], mode[8];
    if (!NextWord(at, words->function, sizeof words->function) || !NextWord(at, number, sizeof number) ||
        !NextWord(at, mode, sizeof mode) || !NextWord(at, words->error, sizeof words->error))
        return false;
    char* end;
    words->call = strtoul(number, &end, 10);
    words->from = strcmp(mode, "from") == 0;
    return !*end && words->call > 0 && (words->from || strcmp(mode, "once") == 0);
}

// The faults of faultText into words, at most most of them: how many, or -1 when faultText is not
// understood.
static inline int ReadFaults(const char* faultText, struct FaultWords* words, int most)
{
    int count = 0;
    const char* at = faultText;
    while (*at == ' ')
        ++at;
    while (*at) {
        if (count == most || !ReadFaultWords(&at, &words[count]))
            return -1;
        ++count;
        while (*at == ' ')
            ++at;
        if (*at && *at++ != ',')
            return -1;
    }
    return count;
}

// Whether the nth call of a function strikes a fault on its call-th call.
static inline bool Strikes(unsigned long n, unsigned long call, bool from)
{
    return n == call || (from && n > call);
}
