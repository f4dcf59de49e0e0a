"""An MLLP receiver on python3-hl7, the independent LLP peer of the LLP client and delivery tests.

Usage: /usr/bin/python3 kova_mllp_receiver.py CODE

Listens on 127.0.0.1 on a port the system chooses and prints that port on a line of its own;
then answers every message it receives with python3-hl7's acknowledgement carrying CODE in
MSA-1 (AA, AE, ...), and prints "received " and the message's control id for each.
"""

import asyncio
import sys

from hl7.mllp import start_hl7_server


def main():
    code = sys.argv[1]

    async def answer(reader, writer):
        try:
            while True:
                message = await reader.readmessage()
                print("received " + str(message.segment("MSH")[10]), flush=True)
                writer.writemessage(message.create_ack(ack_code=code))
                await writer.drain()
        except asyncio.IncompleteReadError:
            writer.close()

    async def serve():
        server = await start_hl7_server(answer, host="127.0.0.1", port=0)
        print(server.sockets[0].getsockname()[1], flush=True)
        async with server:
            await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
