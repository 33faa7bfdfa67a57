// @vitest-environment jsdom
// The place a page leaves in this window's session storage and what the next
// page reads back from it.
import { afterEach, describe, expect, it } from "vitest";
import { readPlace, sessionPlace } from "./place";

afterEach(() => sessionStorage.clear());

describe("readPlace", () => {
  it.each([
    ["a kept tab and mode", '{"tab":"interview","dataMode":"replay"}', { tab: "interview", dataMode: "replay" }],
    ["another member beside them", '{"tab":"cao","dataMode":"live","more":1}', { tab: "cao", dataMode: "live" }],
    ["nothing kept", null, null],
    ["no tab", '{"dataMode":"mock"}', null],
    ["no mode", '{"tab":"cao"}', null],
    ["an empty mode", '{"tab":"cao","dataMode":""}', null],
    ["a tab the console has not", '{"tab":"settings","dataMode":"mock"}', null],
    ["not an object", '"desktop"', null],
    ["JSON null", "null", null],
    ["not JSON", "{tab:", null],
  ])("%s", (_case, text, place) => {
    expect(readPlace(text)).toEqual(place);
  });
});

describe("sessionPlace", () => {
  it("starts without a place and hands the next page the last one kept", () => {
    const first = sessionPlace(sessionStorage);
    expect(first.left).toBeNull();
    first.keep({ tab: "studio", dataMode: "controlled" });
    first.keep({ tab: "warroom", dataMode: "mock" });
    expect(sessionPlace(sessionStorage).left).toEqual({ tab: "warroom", dataMode: "mock" });
  });

  it("is a first start every time when the storage refuses", () => {
    const refusing = {
      getItem: () => {
        throw new DOMException("denied", "SecurityError");
      },
      setItem: () => {
        throw new DOMException("full", "QuotaExceededError");
      },
    } as unknown as Storage;
    const place = sessionPlace(refusing);
    expect(place.left).toBeNull();
    expect(() => place.keep({ tab: "desktop", dataMode: "mock" })).not.toThrow();
    expect(sessionPlace(undefined).left).toBeNull();
  });
});
