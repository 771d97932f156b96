import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { TEXT_PART } from "../longText";
import { MessageMarkup } from "./MessageMarkup";

afterEach(cleanup);

// A compact picture of the rendered tree: elements as tag(children), texts quoted.
function shape(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return JSON.stringify(node.textContent);
  const element = node as Element;
  const tag = element.classList.contains("message-rich-text__line") ? "line" : element.tagName.toLowerCase();
  return `${tag}(${Array.from(element.childNodes, shape).join(",")})`;
}

function rendered(text: string): string {
  const { container } = render(<MessageMarkup text={text} />);
  const root = container.querySelector(".message-rich-text")!;
  return Array.from(root.childNodes, shape).join(" ");
}

describe("MessageMarkup", () => {
  it("marks its root with the markup format", () => {
    const { container } = render(<MessageMarkup text="Hallo" />);
    const root = container.firstElementChild!;
    expect(root.className).toBe("message-rich-text");
    expect(root.getAttribute("data-message-format")).toBe("tavelo-markup-v1");
  });

  it.each([
    // inline runs
    ["**fett** und ~~weg~~, `code` und _kursiv_", 'line(strong("fett")," und ",del("weg"),", ",code("code")," und ",em("kursiv"))'],
    ["**a**b**c**", 'line(strong("a"),"b",strong("c"))'],
    ["**a _b_ c**", 'line(strong("a _b_ c"))'],
    ["`**nicht fett**`", 'line(code("**nicht fett**"))'],
    ["**offen", 'line("**offen")'],
    ["** fett**", 'line("** fett**")'],
    ["**fett **", 'line("**fett **")'],
    ["****", 'line("****")'],
    ["~~ ~~x~~", 'line("~~ ",del("x"))'],
    // underscores
    ["snake_case_name", 'line("snake_case_name")'],
    ["a_1_b", 'line("a_1_b")'],
    ["_wort_", 'line(em("wort"))'],
    ["(_wort_).", 'line("(",em("wort"),").")'],
    ["_snake_case_", 'line(em("snake_case"))'],
    ["_ wort_", 'line("_ wort_")'],
    ["_wort _", 'line("_wort _")'],
    ["__", 'line("__")'],
    ["über_x_", 'line("über_x_")'],
    ["𝐀_x_", 'line("𝐀_x_")'],
    // code blocks
    ["```\nconst a = 1;\n**nicht fett**\n```", 'pre(code("const a = 1;\\n**nicht fett**"))'],
    ["  ```  \nx\n```\nnach", 'pre(code("x")) line("nach")'],
    ["```\n```", 'pre(code())'],
    ["```\nkein Ende", 'line("```") line("kein Ende")'],
    ["```\na\n```\n```", 'pre(code("a")) line("```")'],
    // lists
    ["- a\n  - _b_\n-\tc", 'ul(li("a"),li(em("b")),li("c"))'],
    ["- ", "ul(li())"],
    ["-x", 'line("-x")'],
    ["3. drei\n7. sieben", 'ol(li("drei"),li("sieben"))'],
    ["1) eins", 'line("1) eins")'],
    ["1.eins", 'line("1.eins")'],
    ["- a\n1. b\n- c", 'ul(li("a")) ol(li("b")) ul(li("c"))'],
    // quotes
    ["> a\n> **b**\nc", 'blockquote(line("a"),line(strong("b"))) line("c")'],
    [" > a", 'line(" > a")'],
    [">a", 'line(">a")'],
    ["> - a", 'blockquote(line("- a"))'],
    // lines
    ["a\n\nb", 'line("a") line() line("b")'],
  ])("renders %j as %s", (text, expected) => {
    expect(rendered(text)).toBe(expected);
  });

  it("numbers a list from one whatever numbers the text carries", () => {
    const { container } = render(<MessageMarkup text={"3. drei\n7. sieben"} />);
    const list = container.querySelector("ol")!;
    expect(list.hasAttribute("start")).toBe(false);
    expect(Array.from(list.querySelectorAll("li"), (item) => item.getAttribute("value"))).toEqual([null, null]);
  });

  it("shows markup-like HTML and links as plain text", () => {
    const text = '<img src=x onerror="alert(1)"> **<b>x</b>** [klick](javascript:alert(1)) https://example.com';
    const { container } = render(<MessageMarkup text={text} />);
    expect(container.querySelector("img, b, a, script")).toBeNull();
    expect(container.textContent).toBe(
      '<img src=x onerror="alert(1)"> <b>x</b> [klick](javascript:alert(1)) https://example.com',
    );
  });

  it("draws a text of megabytes in parts the reader asks for, and a real message whole", () => {
    const long = `**Anfang** ${"Ein sehr langer Text. ".repeat(250_000)}Ende`;
    const { container } = render(<MessageMarkup text={long} />);
    const root = container.querySelector<HTMLElement>(".message-rich-text")!;
    const more = () => root.querySelector<HTMLButtonElement>("button.message-rich-text__more");
    const drawn = () => root.textContent!.length;
    expect(drawn()).toBeLessThan(TEXT_PART + 50);
    expect(root.querySelector("strong")?.textContent).toBe("Anfang");
    expect(more()?.textContent).toBe("… mehr anzeigen");
    fireEvent.click(more()!);
    expect(drawn()).toBeGreaterThan(TEXT_PART * 2 - 50);
    expect(drawn()).toBeLessThan(TEXT_PART * 2 + 50);
    cleanup();

    // With the last part the button leaves and the reader stays at the text.
    const whole = "a".repeat(TEXT_PART + 1);
    const text = render(<MessageMarkup text={whole} />).container.querySelector<HTMLElement>(".message-rich-text")!;
    fireEvent.click(text.querySelector("button")!);
    expect(text.textContent === whole).toBe(true);
    expect(document.activeElement).toBe(text);
    cleanup();
    expect(render(<MessageMarkup text={"a".repeat(TEXT_PART)} />).container.querySelector("button")).toBeNull();
  });
});
