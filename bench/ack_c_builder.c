/* ack_c_builder.c - the reference of the acknowledgement benchmark: a minimal C builder. */
#include "ack_c_builder.h"

#include <stdlib.h>
#include <string.h>

/* Builds the reply from slices that point into the message or at literals, so nothing is copied
   until the total length is known. The header fields are cut out first, then listed in reply
   order, and two passes over that list add up the lengths and copy the bytes. */
struct piece {
    const char* text;
    size_t length;
};

char* ack_c_build(const char* message, size_t size, size_t* length) {
    if (size < 8 || memcmp(message, "MSH", 3) != 0) {
        return NULL;
    }
    const char f = message[3];
    const char* p = message + 8;
    const char* cr = memchr(p, '\r', size - 8);
    const char* end = cr ? cr : message + size;
    /* Slot 0 is the field after the encoding characters (MSH-3), so slot 7 is MSH-10. Slots that a
       short header never fills keep length 0 and add no bytes. */
    struct piece slots[11] = {{"", 0}};
    int taken = 0;
    /* Each field after a separator, up to its first component. */
    while (p < end && *p == f && taken < 11) {
        const char* start = p + 1;
        const char* next = memchr(start, f, (size_t)(end - start));
        const char* stop = next ? next : end;
        const char* q = start;
        /* ADT1^1.2.3^ISO is cut to ADT1. */
        while (q < stop && *q != message[4] && *q != message[5] && *q != message[7]) {
            ++q;
        }
        slots[taken].text = start;
        slots[taken].length = (size_t)(q - start);
        ++taken;
        p = stop;
    }
    const char sep[1] = {f};
    /* Slots 2 and 3 precede 0 and 1, which swaps receiver and sender. With MSG00001 in slot 7, the
       reply's own id becomes AMSG00001 and its MSA names MSG00001. */
    const struct piece pieces[] = {
        {message, 8}, {sep, 1}, slots[2], {sep, 1}, slots[3], {sep, 1}, slots[0], {sep, 1},
        slots[1], {sep, 1}, slots[4], {sep, 1}, slots[5], {sep, 1}, {"ACK", 3}, {sep, 1},
        {"A", 1}, slots[7], {sep, 1}, slots[8], {sep, 1}, slots[9], {sep, 1}, slots[10], {sep, 1},
        {"\r", 1}, {"MSA", 3}, {sep, 1}, {"AA", 2}, {sep, 1}, slots[7], {sep, 1}, {"\r", 1},
    };
    size_t total = 0;
    for (size_t i = 0; i < sizeof pieces / sizeof pieces[0]; ++i) {
        total += pieces[i].length;
    }
    /* The extra byte holds the final null, which *length leaves out. */
    char* out = malloc(total + 1);
    char* w = out;
    for (size_t i = 0; i < sizeof pieces / sizeof pieces[0]; ++i) {
        memcpy(w, pieces[i].text, pieces[i].length);
        w += pieces[i].length;
    }
    *w = '\0';
    *length = total;
    return out;
}
