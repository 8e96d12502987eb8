// Set-up for every Vitest file. Testing Library's waits give up after one second by default; on a
// machine that also runs the end-to-end tests and a build, a render that takes a few milliseconds
// alone can take longer, so they wait longer, still short of the test's own limit.
import { configure } from "@testing-library/dom";

configure({ asyncUtilTimeout: 20_000 });
