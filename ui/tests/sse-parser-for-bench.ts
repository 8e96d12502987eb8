// The reference server-sent event parser for the benchmarks in bench/, which sit outside ui/
// and cannot resolve its packages.
export { createParser } from "eventsource-parser";
