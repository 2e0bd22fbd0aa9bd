// Eight pseudo-random decimal digits, from the program's own generator.
#pragma once

enum : unsigned { RANDOM_NAME_SIZE = 9 };

// Reseeds the generator from the millisecond counter (1 when it cannot be
// read) and writes eight digits and a terminator into name.
void GetRandomName(char* name);
