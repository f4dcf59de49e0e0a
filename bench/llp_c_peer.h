/* llp_c_peer.h - the references of the LLP benchmark: a minimal C epoll ACK server, a minimal C epoll
 * client on one thread, and a minimal C client of blocking connections with a thread each, written
 * for the comparison and sharing nothing with the system. */
#ifndef LLP_C_PEER_H
#define LLP_C_PEER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The acknowledgement frame both servers answer each frame with, and the message frame the client
 * sends. */
extern const char llp_c_ack[];
extern const char llp_c_message[];

/* Starts the ACK server on 127.0.0.1 on a port the system chooses, on the given number of threads of
 * its own, each serving the connections it accepted, that run until the process ends; returns the
 * port, 0 on failure. */
uint16_t llp_c_server_start(int threads);

/* As llp_c_server_start, but calls before_ack(context) once for each frame that ends, on the
 * server's thread, before the acknowledgements of a read are sent. */
uint16_t llp_c_server_start_with(int threads, void (*before_ack)(void*), void* context);

/* As llp_c_server_start_with, on the given port (0: one the system chooses). */
uint16_t llp_c_server_start_on(uint16_t port, int threads, void (*before_ack)(void*), void* context);

/* Opens the connections to 127.0.0.1 on the port and keeps one message in flight on each (the next
 * one is sent once the acknowledgement of the last has come) for the milliseconds; closes them and
 * returns the acknowledgements received per second, or -1 on failure. */
double llp_c_client_run(uint16_t port, int connections, int milliseconds);

/* Starts the clients, each a thread with one blocking connection to 127.0.0.1 on the port that
 * sends a message and reads its acknowledgement in turn, for the milliseconds (connecting included);
 * returns the acknowledgements received per second by all together, or -1 on failure. */
double llp_c_clients_run(uint16_t port, int clients, int milliseconds);

#ifdef __cplusplus
}
#endif

#endif
