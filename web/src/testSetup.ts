// Test runs share the machine with builds; waiting for the page to settle gets more room than
// the library's one-second default, so a loaded machine does not turn into failures.
import { configure } from "@testing-library/dom";

configure({ asyncUtilTimeout: 10000 });
