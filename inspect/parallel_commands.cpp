#include "inspect/parallel_commands.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include <sched.h>

#include "machine_code/disassembly.h"

namespace simdspeed::inspect {

std::size_t usable_cores() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0 && CPU_COUNT(&mask) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&mask));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::vector<std::string> outputs_of(const std::vector<std::string>& commands) {
    std::vector<std::string> outputs(commands.size());
    std::atomic<std::size_t> next{0};
    // Each worker takes the next command not yet taken until none is left.
    const auto work = [&] {
        for (std::size_t i = next++; i < commands.size(); i = next++) {
            outputs[i] = machine_code::output_of(commands[i]);
        }
    };
    std::vector<std::thread> workers;
    const std::size_t wanted = std::min(usable_cores(), commands.size());
    try {
        while (workers.size() + 1 < wanted) {
            workers.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: those made, and this one, share the commands.
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
    return outputs;
}

}  // namespace simdspeed::inspect
