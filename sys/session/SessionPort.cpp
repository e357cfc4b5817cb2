/*
 * Converts and compares lobby addresses, and moves datagrams between the session and one UDP
 * socket. Reading and sending both use RollDrop to simulate loss, each with its own generator
 * state; a net_forceDrop of zero bypasses it.
 */
#include "sys/session/SessionPort.h"

#include "kulib/BitMsg.h"
#include "sys/Sys.h"
#include "sys/session/SessionSettings.h"

void lobbyAddress_t::InitFromIPandPort(const char* ip, int port) {
	netAddr = netadr_t();
	if (!Sys_StringToNetAdr(ip, &netAddr, true)) {
		return;
	}
	if (netAddr.port == 0) {
		netAddr.port = (uint16_t)port;
	}
}

const char* lobbyAddress_t::ToString() const {
	return Sys_NetAdrToString(netAddr);
}

bool lobbyAddress_t::Compare(const lobbyAddress_t& addr, bool) const {
	return Sys_CompareNetAdrBase(netAddr, addr.netAddr);
}

void lobbyAddress_t::WriteToMsg(kuBitMsg& msg) const {
	msg.WriteData(&netAddr, sizeof(netAddr));
}

void lobbyAddress_t::ReadFromMsg(kuBitMsg& msg) {
	msg.ReadData(&netAddr, sizeof(netAddr));
}

bool kuNetSessionPort::InitPort(int portNumber, bool) {
	return UDP.InitForPort(portNumber);
}

bool kuNetSessionPort::RollDrop(dropSeed_t& generator, int& roll) {
	if (!generator.seeded) {
		generator.seed = (uint32_t)Sys_Milliseconds();
		generator.seeded = true;
	}
	// Unsigned arithmetic wraps on overflow, and the roll is bits 9 to 14 of the new seed. With
	// net_forceDrop at 15, rolls 0 to 15 are dropped, 16 of the 64 values; at 63 every datagram
	// is.
	generator.seed = generator.seed * 1664525u + 1013904223u;
	roll = ((int32_t)generator.seed >> 9) & 63;
	return net_forceDrop.GetInteger() >= roll;
}

bool kuNetSessionPort::ReadRawPacket(lobbyAddress_t& from, void* data, int& size, int maxSize) {
	if (!UDP.GetPacket(from.netAddr, data, size, maxSize)) {
		return false;
	}
	if (net_forceDrop.GetInteger() != 0) {
		int roll = 0;
		// The datagram has already left the socket, so a drop consumes it and returns the same
		// false as a failed read.
		const bool drop = RollDrop(recvSeed, roll);
		forceDropRoll = (float)roll;
		if (drop) {
			return false;
		}
	}
	return true;
}

void kuNetSessionPort::SendRawPacket(const lobbyAddress_t& to, const void* data, int size) {
	if (net_forceDrop.GetInteger() != 0) {
		int roll = 0;
		if (RollDrop(sendSeed, roll)) {
			return;
		}
	}
	UDP.SendPacket(to.netAddr, data, size);
}
