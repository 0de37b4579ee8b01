/* A scripted stand-in for the XIL host services the SIL block's exchanges call: each
 * communication run delivers the next scripted response payload into the shared IO buffer, as
 * the host application service does once it has joined a response's messages; when the script
 * is used up the run fails, as it does when the application has gone. Raised errors and sent
 * commands are recorded. */
#ifndef QUILLET_FUZZ_SIL_BLOCK_RESPONSE_SCRIPTED_SERVICES_H
#define QUILLET_FUZZ_SIL_BLOCK_RESPONSE_SCRIPTED_SERVICES_H

#include <cstdint>
#include <string>
#include <vector>

namespace scripted {

struct Payload {
    int flag;  // 1 RESP_MESSAGE_COMPLETE or 2 RESP_COMPLETE
    std::vector<uint8_t> bytes;
};

struct Record {
    std::vector<Payload> script;             // what the runs deliver, in order
    size_t delivered = 0;                    // payloads handed out so far
    int runs = 0;                            // communication runs
    int runsAfterError = 0;                  // runs or sends made after an error was raised
    std::vector<std::vector<uint8_t>> sent;  // command payloads
    std::vector<std::string> errorIds;       // message ids raised, in order
};

Record &record();
void reset(std::vector<Payload> script);

// The shared IO buffer handle the service delivers into (given at creation in the host).
void setIOBuffer(void *ioBufferHandle);

// The handles the block keeps in its slots.
void *utilities();
void *comms();
void *service();

}  // namespace scripted

#endif
