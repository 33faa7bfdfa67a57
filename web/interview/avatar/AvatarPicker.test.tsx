// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AVATAR_CREDIT } from "./credits";
import { AvatarPicker } from "./AvatarPicker";
import { withExtraPersonas } from "./personas";

afterEach(cleanup);

const EXTRA = withExtraPersonas([{ id: "extra:mine", name: "我的 形象", path: "/x/mine.vrm" }]);

describe("avatar picker", () => {
  it("names the current persona, lists them all and chooses one", () => {
    const onChange = vi.fn();
    render(<AvatarPicker value="tovan" onChange={onChange} avatars={[]} />);
    const toggle = screen.getByTestId("iv-avatar-toggle");
    expect(toggle.textContent).toBe("⚙ 形象：Tovan");
    expect(screen.queryByTestId("iv-avatarbar")).toBeNull();
    fireEvent.click(toggle);
    const options = screen.getAllByRole("option");
    expect(options.map((o) => o.dataset.testid)).toEqual(["iv-avatar-velka", "iv-avatar-tovan", "iv-avatar-brisna"]);
    expect(options.map((o) => o.getAttribute("aria-selected"))).toEqual(["false", "true", "false"]);
    expect(options[1].className).toBe("iv-voice-card is-current");
    expect(options[1].textContent).toContain("✓");
    expect(options[0].textContent).toContain("正式");
    expect(screen.getByTestId("iv-avatarbar").querySelector(".iv-avatar-credit")!.textContent).toBe(AVATAR_CREDIT);
    fireEvent.click(screen.getByTestId("iv-avatar-brisna"));
    expect(onChange).toHaveBeenCalledWith("brisna");
    expect(screen.queryByTestId("iv-avatarbar")).toBeNull();
  });

  it("marks the first persona when the chosen one is not in the list", () => {
    render(<AvatarPicker value="gone" onChange={vi.fn()} avatars={EXTRA} />);
    expect(screen.getByTestId("iv-avatar-toggle").textContent).toBe("⚙ 形象：Velka");
    fireEvent.click(screen.getByTestId("iv-avatar-toggle"));
    expect(screen.getByTestId("iv-avatar-velka").getAttribute("aria-selected")).toBe("true");
  });

  it("shows pictures, the gender sign for a model without one, and the sign for good once a picture fails", () => {
    render(<AvatarPicker value="extra:mine" onChange={vi.fn()} avatars={EXTRA} />);
    const toggle = screen.getByTestId("iv-avatar-toggle");
    expect(toggle.textContent).toBe("⚙ 形象：我的");
    fireEvent.click(toggle);
    const thumb = (id: string) => screen.getByTestId(`iv-avatar-${id}`).querySelector(".iv-avatar-thumb") as HTMLElement;
    expect(thumb("extra:mine").textContent).toBe("🧑");
    expect(thumb("extra:mine").style.background).toBe("rgb(51, 51, 51)");
    const img = thumb("tovan").querySelector("img")!;
    expect(img.getAttribute("src")).toBe("/avatars/tovan.png");
    expect(img.getAttribute("loading")).toBe("lazy");
    fireEvent.error(img);
    expect(thumb("tovan").textContent).toBe("男");
    // closing and opening again keeps the failure in mind
    fireEvent.click(toggle);
    fireEvent.click(toggle);
    expect(thumb("tovan").querySelector("img")).toBeNull();
    expect(thumb("velka").querySelector("img")).not.toBeNull();
  });
});
