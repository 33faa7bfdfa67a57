import { describe, expect, it } from "vitest";
import { builtinPersona, findPersona, loadPersonas, personaDisplayName, withExtraPersonas } from "./personas";

describe("personas", () => {
  it.each([
    ["velka", "Velka"],
    ["tovan", "Tovan"],
    ["brisna", "Brisna"],
    ["extra:mine", "Quenna"],
    ["constructor", "Quenna"],
    [undefined, "Quenna"],
  ])("%s introduces itself as %s", (id, name) => {
    expect(personaDisplayName(id)).toBe(name);
  });

  it("falls back to the first persona of the list", () => {
    expect(builtinPersona("nobody").id).toBe("velka");
    expect(builtinPersona("brisna").file).toBe("brisna.vrm");
    const list = withExtraPersonas([{ id: "x", name: "X", path: "/p/x.vrm" }]);
    expect(findPersona(list.slice(3), "nobody").id).toBe("x");
    expect(findPersona(list, "x")).toMatchObject({ absPath: "/p/x.vrm", file: "", gender: "other", suggestedVoice: "", credit: "自带模型（用户自备）" });
  });

  it.each([
    ["lists the user's models after the built-in ones", async () => [{ id: "x", name: "X", path: "/p/x.vrm" }], ["velka", "tovan", "brisna", "x"]],
    ["keeps the built-in ones when the list fails", async () => Promise.reject(new Error("RUNTIME: 读目录失败")), ["velka", "tovan", "brisna"]],
  ] as const)("%s", async (_, list, ids) => {
    const personas = await loadPersonas({ avatar_extra_list: list as never });
    expect(personas.map((p) => p.id)).toEqual(ids);
  });
});
