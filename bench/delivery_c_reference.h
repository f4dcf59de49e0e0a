/* delivery_c_reference.h - the reference of the delivery benchmark: a minimal C program that does the
 * delivery thread's work (list once per batch, read, send one frame, wait for the ACK, unlink), sharing
 * nothing with the system. */
#ifndef DELIVERY_C_REFERENCE_H
#define DELIVERY_C_REFERENCE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The most files one listing holds. */
#define DELIVERY_C_BATCH 10000

/* Connects to 127.0.0.1 on the port, then until a listing finds no file: lists the directory (which
 * ends with "/") once, keeps the DELIVERY_C_BATCH earliest non-empty regular files whose name holds
 * route and does not end in ".Error" (earliest birth time, else last write; ties: the name with its
 * digit runs as numbers), and delivers them in that order: reads each whole, sends it as one LLP
 * frame, reads until the answer's 0x1C 0x0D and unlinks it. A file gone at its turn is skipped; a
 * file last written less than a second ago ends the batch, and the loop lists again after 10 ms.
 * Returns the number of files delivered, -1 on failure. */
int delivery_c_run(const char* directory, const char* route, uint16_t port);

#ifdef __cplusplus
}
#endif

#endif
