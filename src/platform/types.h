// The base types of the platform's services. Spelled apart from the system
// headers' own types, so that a platform layer may include those beside them.
#pragma once

#include <cstdint>

typedef std::uint32_t APIRET;   // a service's result: 0, or the system's code
typedef std::uint32_t APIULONG; // the services' 32-bit unsigned number
