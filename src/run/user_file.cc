/*
 * Builds an outbound file name by appending three texts to a caller's buffer.
 */
#include "run/user_file.h"

#include "run/text.h"

void OutboundName(const UserFile& record, const char* kind, char* name) {
    // AppendText looks for the end of the existing text, so the buffer must first be made empty.
    name[0] = 0;
    AppendText(name, OUTBOUND_NAME_SIZE, record.OutboundPrefix);
    AppendText(name, OUTBOUND_NAME_SIZE, kind);
    AppendText(name, OUTBOUND_NAME_SIZE, record.NodeNumber);
}
