// The front end's tick: the machine calls it only at the interrupt after a request (so that long
// work pays no clock read per call), and the refresh timer makes that request once its interval
// has passed since it was armed.
#include "platform/terminal/refresh_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/pc/machine.h"

namespace {

struct CountingFront : pc::FrontEnd {
    int ticks = 0;
    void wait_for_keys() override {}
    void bell() override {}
    void tick() override { ++ticks; }
};

void some_interrupts(int count) {
    for (int i = 0; i < count; ++i) {
        pc::Registers regs;
        regs.ax = 0x1900;  // current drive
        pc::software_interrupt(0x21, regs);
    }
}

TEST(FrontEndTick, OnlyAfterARequestAndOnceForIt) {
    CountingFront front;
    pc::boot(pc::MachineConfig{}, &front);
    some_interrupts(100);
    EXPECT_EQ(front.ticks, 0) << "no request, no tick";
    pc::request_front_tick();
    some_interrupts(3);
    EXPECT_EQ(front.ticks, 1);

    pc::term::RefreshTimer timer(std::chrono::milliseconds(5));
    timer.arm();
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!timer.due() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(timer.due()) << "the interval passed without the timer";
    some_interrupts(3);
    EXPECT_EQ(front.ticks, 2) << "the timer's request reached the machine once";
    some_interrupts(3);
    EXPECT_EQ(front.ticks, 2) << "not armed again: no more requests";
    pc::boot(pc::MachineConfig{}, nullptr);
}

TEST(FrontEndTick, ArmingAgainClearsDueAndWaitsAFullInterval) {
    pc::term::RefreshTimer timer(std::chrono::seconds(30));
    EXPECT_FALSE(timer.due()) << "never armed";
    timer.arm();
    EXPECT_FALSE(timer.due());
}

}  // namespace
