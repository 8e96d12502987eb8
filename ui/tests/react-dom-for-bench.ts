// React for the benchmarks in bench/, which sit outside ui/ and cannot resolve its packages.
export { createElement } from "react";
export { flushSync } from "react-dom";
export { createRoot } from "react-dom/client";
